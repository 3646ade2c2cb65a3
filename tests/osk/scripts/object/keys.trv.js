// Property names in byte order, and what #keys refuses.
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

#print(#keys({ b: 1, a: 2, B: 3, ab: 4 }));
#print(#keys({}), #sizeof(#keys({})));

let o = { name: 'x', count: 2, f: () => { return this; } };
#print(#keys(o));
o.count = undefined;
o.zeta = 1;
#print(#keys(o));

let k = #keys(o);
k[0] = 'changed';
#print(k, #keys(o));

let total = 0;
let counts = { a: 1, b: 2, c: 3 };
for (key of #keys(counts)) {
	total += counts[key];
}
#print(total);

fails(() => { #keys([1, 2]); });
fails(() => { #keys('ab'); });
fails(() => { #keys(null); });
fails(() => { #keys(); });
fails(() => { #keys({}, {}); });
