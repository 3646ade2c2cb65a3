// Script errors raised in called functions reach the caller's try whatever
// the call's place in its statement, through any depth of calls.
let log = (a, b) => {
	#print(a, b);
};
let fail = (why) => {
	if (why == 'deep') {
		for (v of [1, 2, 3]) {
			if (v == 2) {
				throw Deep('at ' + #to_string(v));
			}
		}
	}
	throw Fail(why);
};
let pass = (why) => {
	let got = fail(why);
	return got;
};
let relay = (why) => {
	return pass(why);
};
let shapes = [
	() => { fail('bare'); },
	() => { let v = fail('declared'); },
	() => { let v = 0; v = fail('assigned'); },
	() => { let v = 1; v += fail('added'); },
	() => { return fail('returned'); },
	() => { return 1 + fail('operand'); },
	() => { return [fail('element')]; },
	() => { return { k: fail('property') }; },
	() => { relay('relayed'); },
	() => { relay('deep'); },
	() => { if (true) { while (true) { fail('in loops'); } } },
];
let count = 0;
for (f of shapes) {
	try {
		f();
		log('no error', count);
	} catch {
		Fail: (e) => {
			log(e.reason, #sizeof(e.stacktrace));
		},
		: (e) => {
			log(e.type + ' ' + e.reason, e.stacktrace);
		}
	}
	count++;
}
// A try whose handlers do not take the class: the one around the caller does.
let picky = () => {
	try {
		fail('picky');
	} catch {
		Other: (e) => {
			return 'wrong';
		}
	}
	return 'not reached';
};
try {
	picky();
} catch {
	: (e) => {
		log('outer', e.reason);
	}
}
// Values of calls that do not fail are kept as before.
let none = () => {};
let one = () => { return 1; };
let r = 0;
r += one();
let d = none();
r = one();
log(r, #is_defined(d));
// A call in a block given as a value, and a failure that reaches the top.
let from_block = () => {
	let x = 1;
	{
		fail('block');
	}
	return x;
};
try {
	from_block();
} catch {
	: (e) => {
		log('block', e.reason);
	}
}
relay('uncaught');
