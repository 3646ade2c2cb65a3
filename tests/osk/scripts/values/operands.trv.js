// Arithmetic, comparisons, assignments, steps and element reads and writes
// give the same values and refusals whatever their operands are: literals,
// variables of a frame or of a scope, values of properties, elements or
// calls, of every type.
let report = (label, f) => {
	try {
		#print(label, f());
	} catch {
		: (e) => {
			#print(label, e.type, e.reason);
		}
	}
};

let values = [3, 0 - 2, 2.5, 'ab', true, null, #undefined, [1], { k: 1 }];
let o = { i: 7, f: 0.5, s: 'x' };
let call = () => {
	return 4;
};
let names = ['int', 'negative', 'float', 'text', 'bool', 'null', 'undefined', 'array', 'object'];
for (let x = 0; x < #sizeof(values); x++) {
	for (let y = 0; y < #sizeof(values); y++) {
		let a = values[x];
		let b = values[y];
		let label = names[x] + ' ' + names[y];
		report(label + ' +', () => { return a + b; });
		report(label + ' -', () => { return a - b; });
		report(label + ' *', () => { return a * b; });
		report(label + ' /', () => { return a / b; });
		report(label + ' %', () => { return a % b; });
		report(label + ' <', () => { return a < b; });
		report(label + ' ==', () => { return a == b; });
		report(label + ' >=', () => { return a >= b; });
	}
}

// The same operations in a function that keeps no scope, with literals,
// properties, elements and calls beside variables.
let framed = (p, q, h) => {
	let out = [];
	out :+ p + 1;
	out :+ h * h;
	out :+ p - o.i;
	out :+ o.f + h;
	out :+ values[0] * p;
	out :+ call() % p;
	out :+ p / 2;
	out :+ 7 / (0 - 2);
	out :+ 0 - 7 % 3;
	out :+ p < q;
	out :+ o.i >= p;
	let r = p;
	r = r * q;
	out :+ r;
	r = p + o.i;
	out :+ r;
	r += values[0];
	out :+ r;
	r += values[2];
	return out;
};
report('framed ints', () => { return framed(3, 4, 1.5); });
let floated = (p, q) => {
	let r = p * q - 0.25;
	r += p / q;
	r = r * r;
	return [p + q, p - 1.0, r, p < q, p == 3.0, o.f * p, 2.0 / p];
};
report('framed floats', () => { return floated(3.0, 4.0); });
report('framed floats by zero', () => { return floated(3.0, 0.0); });
report('framed mixed', () => { return framed(3, 4.0, 1.5); });

// Quotients that overflow or divide by zero.
let least = 0 - 65536 * 65536 * 65536 * 32768;
report('least / -1', () => { return least / (0 - 1); });
report('least % -1', () => { return least % (0 - 1); });
report('int / 0', () => { return 5 / 0; });
report('int % 0', () => { return 5 % 0; });
report('float / 0', () => { return 5.0 / 0.0; });
report('float % float', () => { return 5.0 % 2.0; });

// Assignments and steps of constants, of names not declared and of values
// that are no integers.
const fixed = 1;
report('assign const', () => { fixed = 2; });
report('assign const sum', () => { fixed = fixed + 1; });
report('compound const', () => { fixed += 1; });
report('step const', () => { fixed++; });
report('assign undeclared', () => { nowhere = 1; });
report('assign undeclared sum', () => { nowhere = 1 + 2; });
report('compound undeclared', () => { nowhere += 1; });
report('step undeclared', () => { nowhere++; });
let f = 1.5;
report('step float', () => { f++; });
let t = 'a';
report('compound text', () => { t += 'b'; return t; });
report('compound text int', () => { t += 1; });
report('compound property value', () => { let k = 1; k += o.i; k *= o.i; return k; });
let stepped = (n) => {
	let i = n;
	let before = i++;
	let after = ++i;
	i--;
	return [before, after, i, n];
};
report('steps', () => { return stepped(5); });
report('step of float in frame', () => { return stepped(1.5); });

// Elements: subscripts of every kind, past the end, and writes of every value.
let list = [10, 20, 30];
let floats = [0.5, 1.5];
let read = (container, index) => {
	return container[index];
};
report('read int', () => { return read(list, 1); });
report('read past end', () => { return read(list, 3); });
report('read negative', () => { return read(list, 0 - 1); });
report('read float subscript', () => { return read(list, 1.0); });
report('read text subscript', () => { return read(list, 'a'); });
report('read of object', () => { return read(o, 'i'); });
report('read of object by int', () => { return read(o, 0); });
report('read of text', () => { return read('abc', 1); });
report('read sum subscript', () => { let i = 1; return list[i + 1] + list[i * 1] + list[call() - 4]; });
report('read comparison subscript', () => { return list[1 < 2]; });
let write = (container, index, value) => {
	container[index] = value;
	return container;
};
report('write int', () => { return write(list, 0, 11); });
report('write float', () => { return write(list, 1, 2.5); });
report('write past end', () => { return write(list, 3, 1); });
report('write text', () => { return write(floats, 0, 'x'); });
report('write int into floats', () => { return write([0.5], 0, 1); });
report('write of object', () => { return write(o, 'n', 1); });
report('write of text', () => { return write('abc', 0, 'x'); });
let grid = [[1, 2], [3, 4]];
report('nested', () => { let i = 1; grid[i][0] = grid[0][i] * 10; return grid; });
floats = [0.5, 1.5, 2.5];
let sum = 0.0;
for (let i = 0; i < #sizeof(floats); i++) {
	floats[i] = floats[i] * 2.0;
	sum = sum + floats[i];
}
report('floats', () => { return [floats, sum]; });
