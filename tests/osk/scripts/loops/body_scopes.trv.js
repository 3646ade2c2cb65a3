// A body that declares gets a scope of its own for every pass; one that
// declares nothing runs in the loop's scope and writes what is outside.
let kept = [];
for (let i = 0; i < 3; i++) {
	let twice = i * 2;
	kept :+ () => {
		return twice;
	};
}
#print(kept[0](), kept[1](), kept[2]());

let n = 0;
let seen = [];
while (n < 3) {
	const at = n;
	seen :+ () => {
		return at;
	};
	n++;
}
#print(seen[0](), seen[2]());

let sum = 0;
for (v of [4, 5, 6]) {
	let w = v + 1;
	sum += w;
}
#print(sum);

let count = 0;
for (let j = 0; j < 4; j++) {
	count += j;
}
#print(count);

// Names of the loop's scope and of those around it, read and written from
// the body, and a constant that refuses a write there.
const limit = 2;
let outer = 'a';
let f = () => {
	let inner = 0;
	for (let k = 0; k < 3; k++) {
		inner++;
		outer = outer + 'b';
	}
	return inner;
};
#print(f(), outer);
try {
	for (let k = 0; k < 3; k++) {
		limit += k;
	}
} catch {
	: (e) => {
		#print(e.reason);
	}
}
#print(limit);

// "this" is no variable of a scope: a body reads the object's own.
let o = {
	total: 0,
	add: (items) => {
		for (x of items) {
			this.total = this.total + x;
		}
		return this.total;
	},
};
#print(o.add([1, 2, 3]));
