// A compound assignment on a subscript fails as a read or write of that
// subscript would, and changes nothing when it fails.
let t = { n: 1, s: 'ab' };
let items = [ 1, 2 ];
let calls = 0;
let right = () => {
	calls++;
	return 1;
};
let attempts = [
	() => { t[0] += 1; },
	() => { items['n'] += 1; },
	() => { items[2] += right(); },
	() => { items[-1] -= right(); },
	() => { [][0]++; },
	() => { t[1.5] *= 2; },
	() => { t['s'] -= 'b'; },
	() => { t['n'] /= 0; },
	() => { items[0] %= 0; },
	() => { t['s']++; },
	() => { t['missing'] += 1; },
	() => { t['this'] += 1; },
	() => { ('a' + 'b')[0::1] += 'x'; },
];
for (let i = 0; i < #sizeof(attempts); i++) {
	try {
		attempts[i]();
	} catch {
		: (e) => {
			#print(i, e.type, e.reason);
		}
	}
}
#print(t, items, calls);

// Uncaught, with the position of the subscript.
items[5] += 1;
