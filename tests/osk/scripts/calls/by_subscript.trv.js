// A function taken from an object by a key, or from an array by an index,
// and called at once: the key or index runs before the container is read,
// the arguments after both, and what is found there is called as a name
// holding it would be: functions kept as references to their places,
// missing ones, and values that are no functions fail as any call does.
let order = [];
let note = (what, value) => {
	order :+ what;
	return value;
};
let handlers = {
	add: (a, b) => { return a + b; },
	twice: (a) => { return a * 2; },
	self: () => { return this.name; },
	name: 'handlers',
	number: 5,
};
let names = ['add', 'twice', 'self'];
let list = [(x) => { return x + 1; }, (x) => { return x - 1; }];
#print(handlers[names[0]](2, 3), handlers[names[1]](4), handlers[names[2]](), list[0](10), list[1](10));
#print(handlers[note('key', 'add')](note('first', 1), note('second', 2)), order);

let fails = (what, f) => {
	try {
		#print(what, f());
	} catch {
		: (e) => {
			#print(what, e.type, e.reason, e.stacktrace[0]);
		}
	}
};
fails('missing key', () => {
	return handlers['nothing'](1);
});
fails('not a function', () => {
	return handlers['number'](1);
});
fails('past the end', () => {
	return list[2](1);
});
fails('key of an array', () => {
	return list['add'](1);
});
fails('index of an object', () => {
	return handlers[0](1);
});
fails('this key', () => {
	return handlers['this'](1);
});
fails('range', () => {
	return list[0::1](1);
});
fails('not indexable', () => {
	let n = 3;
	return n[0](1);
});

// A reference kept in an array stands for its place's function of now.
let box = { f: (x) => { return 'old ' + x; } };
let refs = [];
refs :+ box.f;
box.f = (x) => { return 'new ' + x; };
#print(refs[0]('call'));
