// Elements of elements (g[y][x]) read and written: rows of integers, floats
// and other values, rows that are objects or texts, and subscripts outside.
let log = (a, b) => {
	#print(a, b);
};
let g = [[1, 2, 3], [0.5, 1.5], ['a', [7, 8], { k: 'v' }], { k: [4, 5] }, 'text'];
let i = 1;
log('reads', [g[0][2], g[1][i], g[2][0], g[2][1][0], g[2][2]['k'], g[3]['k'][1]]);
log('outside', [g[0][3], g[1][10]]);
g[0][0] = 10;
g[0][i] = 20;
g[1][0] = 2.5;
g[2][0] = 'b';
g[0][1] = 'mixed';
g[3]['k'] = 'set';
g[2][2]['k'] = 'w';
log('written', g);
// Written through subscripts made by calls, the outer one first.
let calls = [];
let at = (v) => {
	calls :+ v;
	return v;
};
g[at(0)][at(2)] = 40;
log('calls', [g[0], calls]);
log('order', g[at(1)][at(1)] + 0.0);
log('calls', calls);
// Rows of an object by key, and rows that are not there or are no arrays.
let o = { k: [1, 2] };
o['k'][0] = 9;
log('keyed', [o['k'][0], o['k'][1]]);
let attempt = (f) => {
	try {
		f();
	} catch {
		: (e) => {
			log(e.type + ' ' + e.reason, e.stacktrace);
		}
	}
};
let n = [[1], 5];
attempt(() => { return n[1][0]; });
attempt(() => { n[1][0] = 2; });
attempt(() => { return n[5][0]; });
attempt(() => { n[5][0] = 2; });
attempt(() => { return g[0][1][0]; });
attempt(() => { n[0][1] = 2; });
attempt(() => { return n['x'][0]; });
log('after', n);
// Past a row's end, uncaught.
g[1][2] = 3.5;
