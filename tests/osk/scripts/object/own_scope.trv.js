// "this" and "parent" of objects whose literals read them, call functions,
// nest literals or make functions, asked for from inside and from outside,
// also long after the literal ran; copies and what they come from; errors
// raised inside a literal's properties, with their traces.
let report = (label, f) => {
	try {
		#print(label, f());
	} catch {
		: (e) => {
			#print(label, e.type, e.reason, e.stacktrace);
		}
	}
};
let top = { tag: 'top', n: 1 };
report('this of plain', () => { return top.this.tag; });
report('parent of plain', () => { return #is_defined(top.parent); });
report('this by key', () => { return top['this'].n; });
let me = { tag: 'me', self: this };
report('self', () => { return me.self.tag; });
let holder = {
	tag: 'holder',
	make: () => { return { v: 1, up: parent, own: this }; },
	plain: () => { return { v: 2 }; },
	nested: () => { return { v: 3, inner: { w: 4 }, deeper: [{ x: 5 }] }; }
};
let made = holder.make();
report('made up', () => { return made.up.tag; });
report('made own', () => { return made.own.v; });
let plain = holder.plain();
report('plain parent', () => { return plain.parent.tag; });
report('plain this', () => { return plain.this.v; });
let nested = holder.nested();
report('inner parent', () => { return nested.inner.parent.v; });
report('inner parent parent', () => { return nested.inner.parent.parent.tag; });
report('deeper parent', () => { return [nested.deeper[0].parent.x, nested.deeper[0].parent.parent.v]; });
nested.inner.w = 40;
report('inner shared', () => { return nested.inner.w; });
let counter = { n: 0, add: (k) => { this.n = this.n + k; return this; } };
let sum = { total: counter.add(2).n, again: counter.add(3).n };
report('calls in literal', () => { return [sum.total, sum.again, counter.n]; });
let pick = (o) => { return o.n; };
let via = { got: pick({ n: 7 }), tag: 'via' };
report('call result', () => { return [via.got, via.parent, via.this.tag]; });

// A copy of an object made elsewhere is independent of it, and its "parent"
// is the object it was copied from.
let source = { n: 1, sub: { m: 2 }, list: [1, 2] };
let box = { copy: source };
box.copy.n = 5;
box.copy.sub.m = 6;
box.copy.list :+ 3;
report('copy independent', () => { return [source.n, source.sub.m, source.list, box.copy.n, box.copy.sub.m, box.copy.list]; });
report('copy parent', () => { return box.copy.parent.n; });
box.copy.parent.n = 9;
report('copy parent is source', () => { return source.n; });
report('copy of copy', () => { let again = { c: box.copy }; return [again.c.n, again.c.parent.n, again.c.parent.parent.n, #is_defined(again.c.parent.parent.parent)]; });
let cloned = #clone(source);
cloned.sub.m = 8;
report('clone', () => { return [cloned.sub.m, source.sub.m, cloned.parent.n]; });
let method = { k: 3, get: () => { return this.k; } };
let copied = { m: method };
copied.m.k = 4;
report('copied method', () => { return [copied.m.get(), method.get()]; });

// Numbers and other plain values in properties read back as they were put,
// also through copies.
let big = 1000000007 * 1000000009;
let numbers = { i: big, neg: 0 - big - big, f: 0.1, g: 1.5, h: -2.25, small: 3, t: true, z: null, s: 'text' };
let again = { n: numbers };
report('numbers', () => { return numbers; });
report('numbers copied', () => { return again.n; });
report('dump', () => { return #to_dump(again); });
numbers.f = 2.5;
numbers.i = numbers.i + 1;
report('numbers written', () => { return [numbers.f, numbers.i, again.n.f, again.n.i]; });
let strings = [];
for (let i = 0; i < 3; i++) {
	strings :+ { s: 'same', n: i * 1000000007, q: #to_float(i) * 0.5 };
}
strings[1].s = 'other';
report('per object', () => { return strings; });

// Errors inside properties name the place and trace as before.
report('undefined name', () => { return { a: 1, b: missing }; });
report('bad member', () => { return { a: 1, b: top.n.x }; });
report('nested error', () => { return { a: { b: 1 + 'x' } }; });
let fails = () => { return { a: 1, b: nowhere }; };
report('in function', () => { return fails(); });
report('keyword', () => { return { this: 1 }; });
report('self copy', () => { let ring = { a: 1 }; ring.me = ring; return { r: ring }; });
