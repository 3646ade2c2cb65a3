// Members of what a member, an element or a call gives, read and written
// through any depth, and what is refused where one on the way is no object.
let report = (label, f) => {
	try {
		#print(label, f());
	} catch {
		: (e) => {
			#print(label, e.type, e.reason);
		}
	}
};
let o = { a: { b: { c: 1 } }, list: [{ v: 1 }, { v: 2 }], n: 5, s: 'x' };
let get = () => { return o; };
report('chain', () => { return o.a.b.c; });
report('chain write', () => { o.a.b.c = o.a.b.c + 1; return o.a.b; });
report('missing', () => { return o.a.zz; });
report('missing deeper', () => { return o.a.zz.c; });
report('of int', () => { return o.n.x; });
report('of text', () => { return o.s.x; });
report('write of int', () => { o.n.x = 1; });
report('write missing', () => { o.zz.x = 1; });
report('element member', () => { let i = 1; o.list[i].v = o.list[0].v + 10; return o.list; });
report('call member', () => { return get().a.b.c; });
report('call member write', () => { get().a.b.c = 7; return o.a.b.c; });
report('this chain', () => { let p = { q: { r: 3 }, f: () => { return this.q.r; } }; return p.f(); });
report('this chain write', () => { let p = { q: { r: 3 }, f: () => { this.q.r = 4; return this.q; } }; return p.f(); });
report('parent', () => { let p = { q: 1, inner: { f: () => { return parent.q; } } }; return p.inner.f(); });
report('member this', () => { return o.a.this.b.c; });
report('method of member', () => { let p = { q: { f: () => { return 'f'; } } }; return p.q.f(); });
report('undefined member', () => { let u = #undefined; return u.x.y; });
report('array member', () => { return [1].x; });
