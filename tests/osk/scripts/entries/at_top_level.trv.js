// The three roads of the timer tests, written for the top level alone: run
// there they are safe (everything was made in one accumulation), and the
// runs that make each top-level statement a later entry of its own show
// what a timer would do with them.
let queue = [1, 2, 3, 4];
for (v of queue) {
	if (v == 1) {
		queue[2] = { x: 'ahead' };
		queue = [];
	}
	let junk = [v, { y: v }];
	#print(#to_string(v));
}

let obj = { a: 1 };
let drop = () => { obj.b = { x: 'made in the call' }; obj = null; return { c: 1 }; };
let r = obj + drop();
let junk = [{ z: 1 }, { z: [2] }];
#print(r);

let make = () => { return { v: 1, inner: { w: 2 } }; };
let m = { n: make() };
let take = () => { return m.n; };
let ask = (o) => { let p = o.inner.parent; m = null; let junk = [{ z: 1 }, { z: [2] }]; return #to_string(p); };
let kept = [take(), ask(take())];
#print(kept[0].parent, kept[0].inner.parent, kept[1]);
