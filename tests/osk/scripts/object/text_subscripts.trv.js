// Properties read and written by texts held in names, literals and made by
// calls; "this" and "parent" as such texts; texts on what is no object.
let log = (a, b) => {
	#print(a, b);
};
let o = { a: 1, inner: { b: 2 } };
let k = 'a';
o[k] = o[k] + 10;
o['c'] = 3;
o['k' + #to_string(1)] = 'made';
log('set', o);
log('read', [o[k], o['c'], o['missing'], o['inner']['b']]);
let attempt = (f) => {
	try {
		log('gave', f());
	} catch {
		: (e) => {
			log(e.type + ' ' + e.reason, e.stacktrace);
		}
	}
};
let arr = [1, 2];
let t = 'x';
attempt(() => { return arr[t]; });
attempt(() => { arr[t] = 1; return arr; });
attempt(() => { return o['this']; });
attempt(() => { return o['parent']; });
let f = 1.5;
attempt(() => { return o[f]; });
log('after', o);
