// An error caught inside a loop body ends neither the pass early nor the
// loop: only "return", "break" and "continue" do.
let checked = (v) => {
	try {
		if (v == 2) {
			throw Odd('two');
		}
		#print('ok', v);
	} catch {
		: (e) => {
			#print('caught', e.reason);
			return 'handled';
		}
	}
};

for (v of [1, 2, 3]) {
	checked(v);
}

for (v of [1, 2, 3]) {
	try {
		throw Each('pass ' + #to_string(v));
	} catch {
		: (e) => {
			#print(e.reason);
		}
	}
}

for (k in { a: 1, b: 2 }) {
	try {
		throw Key(k);
	} catch {
		: (e) => {
			#print('key', e.reason);
			return e.reason;
		}
	}
}
#print('keys done');

let n = 0;
while (n < 3) {
	n++;
	try {
		throw W('w');
	} catch {
		: (e) => {
			#print('while', n);
		}
	}
}

for (let i = 0; i < 3; i++) {
	try {
		throw F('f');
	} catch {
		: (e) => {
			#print('for', i);
		}
	}
}

// The loop controls and "return" still end what they ended before.
let first_bad = (items) => {
	for (v of items) {
		try {
			if (v < 0) {
				throw Negative(#to_string(v));
			}
		} catch {
			: (e) => {
				#print('skipping', e.reason);
			}
		}
		if (v > 10) {
			return v;
		}
	}
	return 'none';
};
let minus_two = 0 - 2;
#print(first_bad([1, minus_two, 3, 11, 12]));
#print(first_bad([minus_two, 0 - 1]));

for (v of [1, 2, 3, 4]) {
	try {
		throw C('c');
	} catch {
		: (e) => {
			return 0;
		}
	}
	if (v == 2) {
		continue;
	}
	if (v == 3) {
		break;
	}
	#print('after catch', v);
}

// A function whose last element is a loop ending in a caught error still
// runs every pass.
let passes = () => {
	let count = 0;
	for (v of [1, 2, 3]) {
		count++;
		try {
			throw X('x');
		} catch {
			: (e) => {
				return count;
			}
		}
	}
};
#print(passes());
