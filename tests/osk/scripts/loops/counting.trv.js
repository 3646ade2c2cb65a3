// Loops that count a variable against a bound, at the top (scope slots) and
// in a call (its frame): the body may change the variable or the bound, or
// give either a value that is no integer.
let log = (a, b) => {
	#print(a, b);
};
let shapes = (n) => {
	let out = [];
	for (let i = 0; i < n; i++) {
		out :+ i;
	}
	for (let j = n; j >= 0; j--) {
		out :+ j;
	}
	for (let k = 0; k != n; k++) {
		k++;
		out :+ k;
	}
	let m = n;
	for (let l = 0; l <= m; l++) {
		m = m - 1;
		out :+ m;
	}
	return out;
};
log('frame', shapes(4));
let out = [];
let n = 4;
for (let i = 0; i < n; i++) {
	for (let j = i; j > 0; j--) {
		out :+ j;
	}
}
let limit = 3;
for (let l = 0; l < limit; l++) {
	limit = limit - 2;
	out :+ l;
}
log('top', out);
// A variable that is no integer any more cannot be stepped.
for (let q = 0; q < 3; q++) {
	q = 1.5;
}
