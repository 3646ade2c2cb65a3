// Arrays of floats are carried like arrays of integers: every way a script
// reads, writes, joins, compares, copies, prints or dumps them gives the
// same values, and any other element turns them into arrays of objects.
let a = [];
for (let i = 0; i < 4; i++) {
	a :+ 0.5 * #to_float(i);
}
#print(a, #sizeof(a), a[1] + a[2], #to_dump(a));
a[0] = a[3] * 2.0;
#print(a, a == [3.0, 0.5, 1.0, 1.5], a != [3.0, 0.5, 1.0, 1.6], a == [3, 0, 1, 1]);
let b = [0.25, 0.75];
#print(b, #to_dump(b), b + a, a + [1], [] + b, b + []);
let c = #clone(b);
c[0] = 9.5;
#print(b, c);
b[0::1] = [1.5, 2.5];
#print(b, b[0::0], b[1::1]);
b[0::1] = [7, 8];
#print(b, #to_dump(b));
let d = [1.5];
d :~;
d :+ 3;
d :+ 4;
#print(d, #to_dump(d));
let e = [1];
e :~;
e :+ 2.5;
e :+ 3.5;
e :- 0;
#print(e, #to_dump(e));
let f = [0.5, 1.5];
f :+ 2;
f :+ 'x';
#print(f, #to_dump(f));
let g = [0.5, 1.5];
g[1] = 2;
#print(g, #to_dump(g), g == [0.5, 2]);
let h = [0.5, 1.5];
let total = 0.0;
for (v of h) {
	total = total + v;
}
for (i in h) {
	total = total + h[i];
}
#print(total, [0.5] == [0.5], [0.5] == [0.25], [1.5, 2.5] == [1.5, 2.5]);
let refs = [];
refs :+ h[1];
h[1] = 8.5;
#print(refs[0], h);
#print(#split('a,b', ','), #keys({ x: [0.5, 1.5] }), { list: [0.5, 2.5] });
let big = [];
for (let k = 0; k < 3; k++) {
	big :+ [0.5 * #to_float(k)];
}
#print(big, big[2][0] * 4.0);
