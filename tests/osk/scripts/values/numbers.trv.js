// Numbers, booleans, null and undefined are carried without objects of their
// own; arrays of integers hold them unboxed until something else comes. Every
// way a script or a builtin reaches such an array sees the same values.
let a = [];
for (let i = 0; i < 5; i++) {
	a :+ i * 10;
}
// An element appended by reference follows its place, whatever comes later.
let refs = [];
refs :+ a[1];
a[1] = 15;
#print(a, refs[0], #sizeof(a));
a :+ 'text';
a[2] = 25;
#print(a, refs[0], a[5]);
a :~;
#print(a == [0, 15, 25, 30, 40], [0, 15] != [0, 16], #to_dump([1, 2]));

// Ranges read and write across both kinds of array.
let b = [1, 2, 3, 4];
#print(b[1::2], #typeof(b[1::2]));
b[0::1] = [7, 8];
#print(b);
b[2::3] = ['p', 'q'];
#print(b, b[0] + b[1]);

// A loop walks the elements the array held when it began.
let c = [1, 2, 3];
let seen = 0;
for (v of c) {
	c :+ v + 10;
	seen += v;
}
#print(seen, c);
for (i in c) {
	seen += i;
}
#print(seen);

// Pops, erases, joins and copies.
let d = [4, 5, 6];
#print(d :~, d :- 0, d, d + [7], d + ['x'], #clone(d) == d);
let e = d;
d += [9];
#print(d, e);

// Integers past the small ones, in variables, arrays and properties, and
// their wrap-around.
let big = 1;
for (let k = 0; k < 39; k++) {
	big *= 3;
}
let o = { n: big };
o.m = big + 1;
let kept = [big, big - 1];
#print(big, o.n, o.m - o.n, kept[0] - kept[1], kept);
let top = 65536 * 65536 * 65536 * 32768 - 1;
kept :+ top + 1;
#print(kept[2], kept[2] - 1 == top);

// Other values held in place.
let f = 1.5;
let g = f * 2.0;
let flags = [true, false];
#print(g, g == 3.0, [f, null, flags[0] && !flags[1]], #typeof(g), #typeof(null), #is_defined(#undefined));
let h = 1000;
h++;
h--;
h += 1;
#print(h, h > 1000, 1000 == h - 1, #to_string(h) + '!');
