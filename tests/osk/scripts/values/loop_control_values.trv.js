// A "break" or "continue" that ends a function outside every loop is the
// call's value. It may be held and passed on as it is, but never copied: an
// object literal stores copies of what it is given, and so does a copy of an
// object or array, and each refuses a loop control.
let fails = (what, f) => {
	try {
		#print(what, f());
	} catch {
		: (e) => {
			#print(what, e.type, e.reason);
		}
	}
};
let stop = () => { break; };
let skip = () => { continue; };

let held = stop();
#print(held, skip(), [held, 1]);
fails('literal', () => { return { k: stop() }; });
fails('literal of a name', () => { let v = skip(); return { k: v }; });
fails('inner literal', () => { return { o: { k: stop() } }; });
fails('array in a literal', () => { return { a: [1, skip()] }; });
fails('object in a literal', () => { let o = {}; o.k = stop(); return { o: o }; });
fails('copy of an object', () => { let o = { n: 1 }; o.k = skip(); return #clone(o); });
fails('copy of an array', () => { return #clone([stop()]); });
