// Blocks whose names nothing keeps, outside every function that keeps no
// scope (at the top level, in a function that makes an object or has a try,
// in a method): their names are declared anew in each pass, shadow and are
// shadowed as in a scope of their own, and reach what is around them.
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

let total = 0;
let x = 'outer';
for (let i = 0; i < 3; i++) {
	let seen = x;
	let x = i * 10;
	const twice = x * 2;
	total += twice;
	if (i == 1) {
		let x = 'inner';
		#print(seen, x);
	}
	#print(seen, x, twice);
}
#print(total, x);

let n = 0;
while (n < 2) {
	let square = n * n;
	for (v of [1, 2]) {
		let w = v + square;
		total += w;
	}
	for (k in { a: 1, b: 2 }) {
		let key = k + '!';
		#print(key, n);
	}
	n++;
}
#print(total);

// A call from inside such a block runs in its own frame or scope and
// leaves the block's names as they were.
let helper = (a) => {
	let b = a + 1;
	return b;
};
let keeper = (a) => {
	let keep = () => {
		return a;
	};
	return keep();
};
for (let j = 0; j < 2; j++) {
	let here = j;
	let got = helper(here) + keeper(here * 100);
	#print(here, got);
}

// In a function that keeps its scope (it has a try and makes an object).
let mixed = (limit) => {
	let out = [];
	try {
		for (let i = 0; i < limit; i++) {
			let cell = { at: i };
			out :+ cell.at;
		}
		let k = 0;
		while (k < limit) {
			let doubled = k * 2;
			switch (doubled % 4) {
				case 0: {
					let what = 'even pair';
					out :+ what;
					break;
				}
				default: {
					out :+ doubled;
				}
			}
			k++;
		}
	} catch {
		: (e) => {
			out :+ e.reason;
		}
	}
	return out;
};
#print(mixed(3));

// A method's blocks see the object as this.
let counter = {
	count: 0,
	add: (items) => {
		for (it of items) {
			let step = it * 2;
			this.count = this.count + step;
		}
		return this.count;
	},
};
#print(counter.add([1, 2, 3]), counter.count);

// Refusals inside such blocks: a constant, a name declared twice, an
// unknown name, each at its place.
fails(() => {
	for (let i = 0; i < 1; i++) {
		const c = 1;
		c = 2;
	}
});
let again = 0;
try {
	for (let i = 0; i < 2; i++) {
		let once = i;
		let once = i + 1;
	}
} catch {
	: (e) => {
		#print(e.type, e.reason);
	}
}
try {
	{
		let inside = 1;
		#print(inside + nowhere);
	}
} catch {
	: (e) => {
		#print(e.type, e.reason);
	}
}

// A deep recursion from a loop body, each level with a block of its own.
let depth = (d) => {
	if (d == 0) {
		return 0;
	}
	let sum = 0;
	for (let i = 0; i < 2; i++) {
		let part = i;
		sum += part;
	}
	let o = { d: d };
	return sum + depth(o.d - 1);
};
{
	let deep = depth(50);
	#print(deep);
}
