// An object literal keeps the object a call's return made as it is (see
// object/literal_takes): asked for its "parent" in a timer, it makes the
// objects the copies it stands for would have come from. Those must live as
// long as the object, even where a pass or a call that asked drops every
// way a script reaches it. The junk takes whatever was freed.
let make = () => { return { v: 1, inner: { w: 2 } }; };

// In a loop's passes: the loop's array is the last holder.
let m = { n: make() };
let k = m.n;
let list = [k, k];
m = null;
k = null;
#async(0, () => {
	for (v of list) {
		#print(v.parent, v.inner.parent);
		list = null;
		let junk = [{ z: 1 }, { z: [2] }];
	}
});

// In a call, while an array literal holds it.
let m2 = { n: make() };
let take = () => { return m2.n; };
let ask = (o) => { let p = o.inner.parent; m2 = null; let junk = [{ z: 1 }, { z: [2] }]; return #to_string(p); };
#async(0, () => {
	let r = [take(), ask(take())];
	let junk = [{ z: 1 }, { z: [2] }];
	#print(r[0].parent, r[0].inner.parent, r[1]);
});
