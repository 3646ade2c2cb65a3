// An object literal keeps a copy of an array or object that anything else
// reaches, whichever way it does; one that nothing else reaches (a literal
// just made, what a function's return made) it keeps as it is, which no
// script can tell from a copy.
let report = (label, f) => {
	try {
		#print(label, f());
	} catch {
		: (e) => {
			#print(label, e.type, e.reason);
		}
	}
};

// Each way a value is reached elsewhere: the literal's copy and the value
// change apart, both ways round.
let shared = { n: 1, sub: { m: 1 } };
let list = [{ n: 1 }];
let holder = { inner: { n: 1 } };
let by_global = () => { return shared; };
let by_local = () => { let x = { n: 1 }; return x; };
let kept = undefined;
let by_closure = () => { let x = { n: 1 }; kept = () => { return x; }; return x; };
let by_this = { n: 1, me: () => { return this; } };
let by_argument = (v) => { return v; };
let in_array = (v) => { return [v]; };
let as_reference = () => { return { list: [shared.sub] }; };
let handed = undefined;
let hand = (o) => { handed = o; return 1; };
let by_handed_literal = () => { return { a: hand({ w: 1 }) }; };
let written = undefined;
let by_written = () => { return { a: (written = { n: 1 }) }; };
let nested_handed = () => { return { a: { b: hand({ w: 2 }) } }; };
let this_handed = () => { return { a: hand(this) }; };
let roads = [
	['variable', () => { return { v: shared }; }, () => { return shared; }, (o) => { return o.v; }],
	['property', () => { return { v: holder.inner }; }, () => { return holder.inner; }, (o) => { return o.v; }],
	['element', () => { return { v: list[0] }; }, () => { return list[0]; }, (o) => { return o.v; }],
	['global returned', () => { return { v: by_global() }; }, () => { return shared; }, (o) => { return o.v; }],
	['closure', () => { return { v: by_closure() }; }, () => { return kept(); }, (o) => { return o.v; }],
	['this returned', () => { return { v: by_this.me() }; }, () => { return by_this; }, (o) => { return o.v; }],
	['argument returned', () => { return { v: by_argument(shared) }; }, () => { return shared; }, (o) => { return o.v; }],
	['argument in array', () => { return { v: in_array(shared) }; }, () => { return shared; }, (o) => { return o.v[0]; }],
	['reference in array', () => { return { v: as_reference() }; }, () => { return shared.sub; }, (o) => { return o.v.list[0]; }],
	['array literal of variable', () => { return { v: [shared] }; }, () => { return shared; }, (o) => { return o.v[0]; }],
	['literal handed to a call', () => { return { v: by_handed_literal() }; }, () => { return handed.parent; }, (o) => { return o.v; }],
	['literal written elsewhere', () => { return { v: by_written() }; }, () => { return written; }, (o) => { return o.v.a; }],
	['nested literal handed', () => { return { v: nested_handed() }; }, () => { return handed.parent; }, (o) => { return o.v.a; }],
	['this handed', () => { return { v: this_handed() }; }, () => { return handed; }, (o) => { return o.v; }]
];
for (road of roads) {
	let made = road[1]();
	let original = road[2]();
	let copy = road[3](made);
	original.n = 2;
	copy.n = 3;
	#print(road[0], original.n, copy.n);
}
report('local returned', () => { let o = { v: by_local() }; o.v.n = 5; return by_local().n; });

// A literal that holds itself through "this" or "parent" is refused as a
// copy, as before.
let selfish = () => { return { n: 1, self: this }; };
let upward = () => { return { inner: { up: parent } }; };
report('this in returned literal', () => { return { v: selfish() }; });
report('parent in returned literal', () => { return { v: upward() }; });

// Trees built in literals read and change as trees built by assignment.
let build = (d) => {
	if (d == 0) {
		return { v: 0, l: null, r: null };
	}
	return { v: d, l: build(d - 1), r: build(d - 1) };
};
let assemble = (d) => {
	let t = { v: d, l: null, r: null };
	if (d > 0) {
		t.l = assemble(d - 1);
		t.r = assemble(d - 1);
	}
	return t;
};
let tree = build(3);
let other = assemble(3);
report('same tree', () => { return tree == other; });
tree.l.l.v = 40;
tree.r.r = build(1);
report('changed apart', () => { return [tree.l.l.v, tree.r.l.v, tree.r.r.v, build(3).l.l.v]; });
let wrapped = { t: build(2), n: [build(0), [build(1), { leaf: build(0) }]], s: 'x', f: build };
wrapped.n[1][1].leaf.v = 7;
wrapped.t.l = null;
report('in arrays', () => { return [wrapped.n[1][1].leaf.v, wrapped.n[1][0].l.v, wrapped.t.l, wrapped.t.r.v, wrapped.f(0).v]; });
let first = { a: build(1) };
let second = { a: first.a };
second.a.v = 9;
report('copy of a taken one', () => { return [first.a.v, second.a.v]; });
let pair = () => { return [build(0), build(0)]; };
let pairs = { p: pair(), q: pair() };
pairs.p[0].v = 1;
report('arrays returned', () => { return [pairs.p[0].v, pairs.p[1].v, pairs.q[0].v]; });

// What a copy answers for "parent", the object it was made from (as it was
// then, changing apart from it), one kept as it is answers too, at every
// depth and through the literals nested in it.
let make = (d) => {
	if (d == 0) {
		return { v: 0, n: { w: 0 } };
	}
	return { v: d, c: make(d - 1), n: { w: d } };
};
let top = { t: make(3) };
let t = top.t;
report('parents', () => {
	return [t.parent.v, t.c.parent.v, t.c.c.parent.parent.v, t.n.parent.w, t.c.n.parent.parent.w, t.parent.n.parent.w];
});
t.v = 10;
t.c.v = 20;
t.c.c.c = 5;
report('after writes', () => { return [t.parent.v, t.c.parent.v, t.parent.c.v, t.c.c.parent.c.v, t.parent.c.c.c.v]; });
t.parent.c.v = 30;
t.c.n.parent.w = 40;
report('through parents', () => { return [t.c.parent.v, t.c.v, t.parent.c.n.w, t.c.n.w, t.c.n.parent.parent.w]; });
let again = { u: make(1) };
let leaf = again.u.c;
leaf.v = 7;
let cloned = #clone(leaf);
report('read out, then written', () => { return [leaf.parent.v, again.u.c.v, again.u.parent.c.v, cloned.parent.v]; });
let fresh = { u: make(2) };
let held = fresh.u.c.c;
report('read out, then asked', () => { return [held.parent.v, held.parent.parent.v, fresh.u.parent.c.c.v]; });
held.v = 9;
report('read out, asked, written', () => { return [held.v, held.parent.v, fresh.u.c.c.v]; });
// A copy two levels up holds what the copies one level up were made from:
// reached from above or from below, asked in either order, it is one object.
let across = { t: make(2) };
let mid = across.t.c;
let upper = mid.parent.parent.c;
let lower = mid.c.parent.parent;
upper.v = 99;
report('one source, two ways', () => { return [upper.v, lower.v]; });
let across_again = { t: make(2) };
let mid_again = across_again.t.c;
let from_below = mid_again.c.parent.parent;
let from_above = mid_again.parent.parent.c;
from_below.n.w = 98;
report('asked from below first', () => { return [from_above.n.w, from_below.n.w]; });
