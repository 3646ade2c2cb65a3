// An element written alone where an expression is taken as it stands (an
// array literal's element, a switch's subject, a statement of its own) is
// a live reference to its place, read again when the value is used; past
// the end it is undefined, and a container that takes no subscript refuses
// it where it stands.
let log = (a, b) => {
	#print(a, b);
};
let a = [1, 2, 3];
let o = { k: 'v', n: 4 };
let i = 1;
let key = 'n';
let held = [a[0], a[i], o['k'], o[key], a[7]];
log('read', held);
a[0] = 10;
a :- 1;
o['k'] = 'w';
log('after', held);
let f = [0.5, 1.5];
let fs = [f[1], f[0]];
f[1] = 2.5;
log('floats', fs);
let texts = ['move', 'wait'];
for (let t = 0; t < 2; t++) {
	switch (texts[t]) {
		case 'move': {
			log('switch', 'move');
			break;
		}
		case 'wait': {
			log('switch', 'wait');
			break;
		}
	}
}
let counter = {
	items: [5, 6],
	at: (j) => {
		return [this.items[j]];
	},
};
let got = counter.at(0);
counter.items[0] = 50;
log('this', got);
a[i];
let attempt = (label, f) => {
	try {
		log(label, f());
	} catch {
		: (e) => {
			log(label, e.type + ' ' + e.reason + ' ' + e.stacktrace[0]);
		}
	}
};
let n = 5;
let s = 'text';
attempt('number', () => { return [n[0]]; });
attempt('text', () => { return [s[1], s[9]]; });
attempt('float subscript', () => { return [a[0.5]]; });
attempt('statement', () => { n[0]; return 'ran'; });
attempt('switch past the end', () => {
	switch (texts[2]) {
		case 'move': {
			return 'move';
		}
	}
	return 'none';
});
