// Names are found where they are declared, as the scopes stand when each one
// runs: a name read before its own scope declared it is the enclosing one's,
// a scope sees what its enclosing ones declared before it opened, and each
// pass of a loop body declares its names anew. The same holds in functions
// that keep no scope of theirs (nothing in them makes a function or object)
// and in those that do.
let fails = (f) => {
	try {
		f();
		#print('no error');
	} catch {
		: (e) => {
			#print(e.type, e.reason);
		}
	}
};

let x = 'outer';
{
	let before = x;
	let x = 'inner';
	#print(before, x);
}
let plain = (n) => {
	let seen = x;
	let x = n;
	return seen + ' ' + x;
};
let keeping = (n) => {
	let seen = x;
	let x = n;
	let get = () => {
		return x;
	};
	return seen + ' ' + get();
};
#print(plain('p'), keeping('k'));

// A function made before a name is declared around it sees it once the name
// is there when it is called; one whose scope opened before does not.
let early = () => {
	return late;
};
let make = () => {
	return () => {
		return later;
	};
};
let kept = make();
let late = 'late';
let later = 'later';
#print(early());
fails(() => { kept(); });

// Declared twice in one scope, constants, and a parameter given twice.
let twice = () => {
	let a = 1;
	let a = 2;
};
fails(twice);
let constant = (k) => {
	const c = k;
	c = 3;
};
fails(() => { constant(1); });
let counted = () => {
	const c = 1;
	c += 1;
};
fails(counted);
let stepped = () => {
	const c = 1;
	c++;
};
fails(stepped);
let pair = (p, p) => {
	return p;
};
fails(() => { pair(1, 2); });

// Each pass declares anew; a name of an earlier pass is gone.
let passes = () => {
	let out = [];
	for (let i = 0; i < 3; i++) {
		if (i > 0) {
			out :+ #is_defined(last);
		}
		let last = i;
		out :+ last;
	}
	for (v of [7, 8]) {
		let w = v * 2;
		out :+ w;
	}
	return out;
};
fails(passes);
let fresh = () => {
	let out = [];
	for (let i = 0; i < 3; i++) {
		let n = i * 10;
		out :+ n;
	}
	for (v of ['a', 'b']) {
		out :+ v;
	}
	return out;
};
#print(fresh());

// Names from around a function, read and written from it, builtins among them.
let total = 0;
let add = (n) => {
	total += n;
	total = total + #sizeof([n]);
	return total;
};
#print(add(2), add(3), total);

// Deep recursion through such functions still ends cleanly.
let deep = (n) => {
	return deep(n + 1);
};
fails(() => { deep(0); });

// The trace of an error raised in them names the lines of the calls.
let inner = (v) => {
	return v + 'x' - 1;
};
let outer = (v) => {
	return inner(v) + 1;
};
try {
	outer(1);
} catch {
	: (e) => {
		#print(e.reason);
		for (line of e.stacktrace) {
			#print(line);
		}
	}
}
