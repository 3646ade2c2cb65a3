// A switch's cases: literals, computed and variable cases, fall-through to
// the next case without a break, the default, and a case of another type.
let log = (a, b) => {
	#print(a, b);
};
let name = (i) => {
	let out = [];
	switch (i % 4) {
		case 0: {
			out :+ 'zero';
			break;
		}
		case 1: {
			out :+ 'one';
		}
		case 2: {
			out :+ 'two';
			break;
		}
		default: {
			out :+ 'other';
		}
	}
	return out;
};
log('ints', [name(0), name(1), name(2), name(3), name(-3)]);
let b = 'b';
let two = 2.0;
let pick = (s) => {
	switch (s) {
		case 'a': {
			return 1;
		}
		case 'a' + b: {
			return 2;
		}
		case #to_string(3): {
			return 3;
		}
	}
	return 0;
};
log('texts', [pick('a'), pick('ab'), pick('3'), pick('c')]);
let scale = (f) => {
	switch (f) {
		case 1.0: {
			return 'one';
		}
		case two: {
			return 'two';
		}
		default: {
			return 'many';
		}
	}
};
log('floats', [scale(1.0), scale(2.0), scale(2.5)]);
let flag = true;
switch (flag) {
	case false: {
		log('flag', false);
	}
	case true: {
		log('flag', true);
	}
}
let count = 0;
for (let i = 0; i < 10; i++) {
	switch (i % 3) {
		case 1: {
			count += 10;
			break;
		}
		case 2: {
			count += 100;
		}
	}
	count += 1;
}
log('loop', count);
switch (5) {
	case 5: {
		log('matched', 5);
	}
	case 'five': {
		log('not reached', 5);
	}
}
