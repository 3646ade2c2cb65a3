// Script errors raised in calls that are operands of arithmetic reach the
// try around the statement, which changes nothing the error cut short.
let log = (a, b) => {
	#print(a, b);
};
let seen = [];
let fail = (why) => {
	throw Fail(why);
};
let note = (what) => {
	seen :+ what;
	return 1;
};
let one = (i) => {
	if (i == 3) {
		throw Fail('three');
	}
	return 1;
};
// Each shape in a function (its variables in the call's frame) and at the top.
let s = 10;
let shapes = [
	() => { let v = 5; v = v + fail('assigned') * 2; return v; },
	() => { let v = 5; v += fail('added') * 2; return v; },
	() => { let v = fail('declared') - 1; return v; },
	() => { return 2 * (3 + fail('returned')); },
	() => { let v = 5; v = fail('left first') + note('right'); return v; },
	() => { let v = 5; v = note('left') + fail('right last'); return v; },
	() => { s = s + fail('top assigned'); },
	() => { s -= fail('top changed') + 1; },
];
for (f of shapes) {
	try {
		log('no error', f());
	} catch {
		Fail: (e) => {
			log(e.reason, #sizeof(e.stacktrace));
		}
	}
}
log(s, seen);
// A loop whose sum stops at the failing pass and goes on after it.
let total = 0;
for (let i = 0; i < 6; i++) {
	try {
		total = total + one(i) * 10;
	} catch {
		: (e) => {
			total += 100;
		}
	}
}
log('total', total);
// Through calls whose callers take errors so, and a try that does not take
// the class: the one around it does.
let inner = (i) => {
	return one(i) + one(i + 1);
};
let outer = (i) => {
	let v = inner(i) * 2;
	return v;
};
try {
	try {
		s = outer(2) + 1;
	} catch {
		Other: (e) => {
			log('wrong', e.reason);
		}
	}
} catch {
	Fail: (e) => {
		log('outer', e.reason);
		log(s, e.stacktrace);
	}
}
// Arithmetic that is not a number's, and a value kept when nothing fails.
let text = () => {
	return 'a';
};
let t = text() + 'b' + text();
t += text() + 'c';
log(t, outer(5));
// No try anywhere: the error reaches the top.
s = s + outer(3);
