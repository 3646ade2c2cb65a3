// A for-of pass gives what the array or object holds at the pass's index or
// key when the pass begins: a value the body put there before the walk
// reached it comes out as it is now. The walk makes one pass per element
// or key there was when it began.
let a = [1, 2, 3, 4];
let seen = [];
for (v of a) {
	if (v == 1) {
		a[2] = 'three';
		a :+ 5;
	}
	seen :+ v;
}
#print(seen, a);

// Where the array no longer reaches, a pass reads as an index does.
let b = [1, 2, 3];
for (v of b) {
	b:~;
	#print(#to_string(v), #sizeof(b));
}

// The same in a call, whose loop variable lives in the call's frame, over an
// array of integers that a pass turns into one of objects.
let walk = (list) => {
	let out = [];
	for (x of list) {
		if (x == 10) {
			list[1] = { n: 'fresh' };
		}
		out :+ x;
	}
	return out;
};
#print(walk([10, 20, 30]));

// Objects: the keys there were when the walk began, each with its value of
// now; one removed since reads as undefined, one added is not walked.
let o = { a: 1, b: 2, c: 3 };
let values = [];
for (v of o) {
	if (v == 1) {
		o.b = 20;
		o.c = undefined;
		o.d = 4;
	}
	values :+ #to_string(v);
}
#print(values, o);
let keys = [];
for (k in o) {
	o.b = undefined;
	keys :+ k;
}
#print(keys);

// What an early pass put ahead survives the garbage the passes between make.
let big = [];
for (let i = 0; i < 5000; i++) {
	big :+ i;
}
let last = null;
for (v of big) {
	if (v == 0) {
		big[4999] = { made: 'in the first pass' };
	}
	let junk = [v, { x: v }, 'text ' + #to_string(v)];
	last = v;
}
#print(last.made);
