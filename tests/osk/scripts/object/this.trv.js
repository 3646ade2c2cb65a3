// "this" and "parent" of objects, read, followed, kept and compared, from
// methods and from outside, and what refuses them.
let report = (label, f) => {
	try {
		#print(label, f());
	} catch {
		: (e) => {
			#print(label, e.type, e.reason);
		}
	}
};
let o = { n: 1, get: () => { return this.n; }, me: () => { return this; }, key: () => { return this['n']; },
	inner: { m: 2, up: () => { return parent.n + this.m; } }, set: (v) => { this.n = v; return this.n; },
	keep: () => { let f = () => { return this.n * 10; }; return f; } };
report('get', () => { return o.get(); });
report('me', () => { return o.me().n; });
report('key', () => { return o.key(); });
report('up', () => { return o.inner.up(); });
report('set', () => { return o.set(5); });
report('keep', () => { return o.keep()(); });
report('this of object', () => { return o.this.n; });
report('parent of inner', () => { return o.inner.parent.n; });
report('this compare', () => { let p = { f: () => { return this == this; } }; return p.f(); });
report('copy', () => { let c = { a: o }; return c.a.get(); });
report('clone', () => { let c = #clone(o); c.n = 9; return [c.get(), o.get()]; });
report('top this', () => { return this; });
