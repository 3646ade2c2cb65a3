// "this" and "parent" are never bound as names: a parameter, a declaration,
// a loop's variable, a handler's parameter or an assignment of either fails
// with the reserved-word error where the binding happens: a parameter at the
// call, a loop's variable at its header when a pass begins, a declaration or
// an assignment at its name. The same in functions that keep no scope of
// their own, in those that do, in object methods and in blocks outside
// every function.
let fails = (what, f) => {
	try {
		f();
		#print(what, 'no error');
	} catch {
		: (e) => {
			#print(what, e.type, e.reason, e.stacktrace[0]);
		}
	}
};
let keep = () => {};

fails('parameter', () => {
	let f = (this) => { return 1; };
	return f();
});
fails('second parameter', () => {
	let f = (a, parent) => { return a; };
	return f(1, 2);
});
fails('parameter, keeping', () => {
	let f = (this) => { keep = () => {}; return 1; };
	return f();
});
fails('parameter, method', () => {
	let o = { m: (parent) => { return 1; } };
	return o.m(5);
});
fails('handler parameter', () => {
	try {
		throw Oops('x');
	} catch {
		: (this) => {
			return 1;
		}
	}
});
fails('for of', () => {
	for (this of [1, 2]) {}
});
fails('for in', () => {
	for (parent in { a: 1 }) {}
});
fails('for of, keeping', () => {
	for (this of [1, 2]) { keep = () => {}; }
});
fails('for of, method', () => {
	let o = { m: () => { for (parent of [1]) {} } };
	o.m();
});
fails('for of nothing', () => {
	for (this of []) {}
});
fails('let', () => {
	let this = 1;
});
fails('const, keeping', () => {
	keep = () => {};
	const parent = 1;
});
fails('for let', () => {
	for (let this = 0; false; this++) {}
});
fails('assign', () => {
	this = 1;
});
fails('assign, method', () => {
	let o = { m: () => { this = 2; } };
	o.m();
});
fails('assign, inner method', () => {
	let o = { p: { m: () => { parent = 2; } } };
	o.p.m();
});
fails('compound', () => {
	parent += 1;
});
fails('step', () => {
	this++;
});
fails('after', () => {
	let f = (x) => { return x; };
	return f(1);
});

// Blocks outside every function, with frames of their own.
try {
	for (this of [1, 2]) {}
} catch {
	: (e) => {
		#print('top for of', e.reason, e.stacktrace[0]);
	}
}
try {
	let parent = 3;
} catch {
	: (e) => {
		#print('top let', e.reason, e.stacktrace[0]);
	}
}
let f = (this) => { return 1; };
f();
