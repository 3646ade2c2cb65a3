// Reads and writes of variables, properties and elements give the same
// values and the same errors at the top of a script, in a function that
// keeps no scope (its variables sit in a frame) and in one that does (a
// function literal keeps it).
let report = (label, f) => {
	try {
		#print(label, f());
	} catch {
		: (e) => {
			#print(label, e.type, e.reason, e.stacktrace[0]);
		}
	}
};

let o = { x: 1, list: [10, 20, 30], inner: { y: 'y' } };
let a = [1, 2, 3];
let s = 'text';
let n = 7;

report('top read', () => { return o.x + o.list[1] + a[2] + n; });
report('top past end', () => { return a[3]; });
report('top key on array', () => { return a['k']; });
report('top index on object', () => { return o[0]; });
report('top member of int', () => { return n.x; });
report('top member of text', () => { return s.length; });
report('top write past end', () => { a[3] = 4; });
report('top write this', () => { o.this = 1; });
report('top mixed add', () => { return n + 1.5; });
report('top divide by zero', () => { return n / (n - 7); });
report('top compare types', () => { return n < 'a'; });
report('top not bool', () => { if (n) { return 1; } });

let framed = (o, a, s, n) => {
	let out = [];
	out :+ o.x + o.list[1] + a[2] + n;
	o.x = o.x + 1;
	a[0] = a[0] * 10;
	o.list[2] = 'thirty';
	o['y'] = 5;
	out :+ o.x;
	out :+ a;
	out :+ o.list;
	out :+ o.y;
	let k = 0;
	k += 2;
	k -= 1;
	k *= 6;
	k /= 4;
	k %= 5;
	k++;
	++k;
	k--;
	out :+ k;
	let f = 1.5;
	f *= 2.0;
	out :+ f;
	return out;
};
report('frame', () => { return framed(o, a, s, n); });
let framed_errors = (o, a, s, n, which) => {
	if (which == 0) { return a[5]; }
	if (which == 1) { return o.missing; }
	if (which == 2) { return s.x; }
	if (which == 3) { a[9] = 1; }
	if (which == 4) { return n + 'x'; }
	if (which == 5) { return n % 0; }
	if (which == 6) { return n >= 1.0; }
	if (which == 7) { let t = 's'; t++; }
	if (which == 8) { const c = 1; c += 1; }
	if (which == 9) { return n.x; }
	if (which == 10) { o.parent = 1; }
	if (which == 11) { while (n) { } }
	return 'none';
};
for (let w = 0; w < 12; w++) {
	report('frame error ' + #to_string(w), () => { return framed_errors(o, a, s, n, w); });
}

let kept = (o, a) => {
	let get = () => { return o.x + a[0]; };
	o.x = o.x + 100;
	a[1] = a[1] + 100;
	let k = 0;
	for (v of a) {
		k += v;
	}
	return [get(), k, a];
};
report('kept', () => { return kept(o, a); });
