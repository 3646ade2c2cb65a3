// The variables of running calls stay apart however deep the calls nest
// and however many each declares: each level reads back what it declared
// after the deeper ones returned.
let down = (depth) => {
	let a = depth * 1;
	let b = depth * 2;
	let c = depth * 3;
	let d = depth * 4;
	let e = depth * 5;
	let f = depth * 6;
	let g = depth * 7;
	let h = depth * 8;
	let i = depth * 9;
	let j = depth * 10;
	let k = depth * 11;
	let l = depth * 12;
	let m = depth * 13;
	let n = depth * 14;
	let o = depth * 15;
	let p = depth * 16;
	let q = depth * 17;
	let r = depth * 18;
	let s = depth * 19;
	let t = depth * 20;
	let deeper = 0;
	if (depth > 0) {
		deeper = down(depth - 1);
	}
	let sum = a + b + c + d + e + f + g + h + i + j + k + l + m + n + o + p + q + r + s + t;
	if (sum != depth * 210) {
		#print('level', depth, 'lost its variables', sum);
	}
	return sum + deeper;
};
#print(down(240));

// Blocks of the top level with frames of their own, calling deep.
let total = 0;
for (let round = 0; round < 3; round++) {
	let before = round * 100;
	let got = down(200 + round);
	let after = round * 100;
	total += got + before - after;
}
#print(total);

// A frame of many variables among small ones.
let wide = (x) => {
	let v0 = x; let v1 = x + 1; let v2 = x + 2; let v3 = x + 3; let v4 = x + 4; let v5 = x + 5;
	let v6 = x + 6; let v7 = x + 7; let v8 = x + 8; let v9 = x + 9;
	let inner = x > 0 ? wide(x - 1) : 0;
	return v0 + v9 + inner;
};
#print(wide(100));
