let f = (x) => { return x + 1; };
let o = { v: f(1), g: () => { return this.v; } };
try {
	#sizeof(o);
} catch {
	OSKOperationNotSupported: (e) => { o.v = e.reason; }
}
throw Custom(o.g());
