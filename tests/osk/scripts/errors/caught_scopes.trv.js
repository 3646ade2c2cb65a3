// What a catch handler makes in a loop's pass sees the names around as a
// scope of the pass's own would show them: those declared later are not there.
let report = (label, f) => {
	try {
		#print(label, f());
	} catch {
		: (e) => {
			#print(label, e.type, e.reason);
		}
	}
};
let saved = [];
for (let i = 0; i < 2; i++) {
	try {
		throw Pass(#to_string(i));
	} catch {
		: (e) => {
			saved :+ () => { return e.reason + ' ' + #to_string(later); };
			saved :+ () => { return e.reason + ' ' + #to_string(i); };
		}
	}
}
let later = 1;
for (f of saved) {
	report('kept', f);
}
let inner = () => {
	let got = [];
	for (v of [1, 2]) {
		try {
			if (v == 2) {
				throw Two('two');
			}
			got :+ v;
		} catch {
			: (e) => {
				got :+ () => { return [v, e.reason, #is_defined(after) ? 1 : 0]; };
			}
		}
	}
	let after = 5;
	return got;
};
let made = inner();
report('inner first', () => { return made[0]; });
report('inner second', () => { return made[1](); });
let looped = () => {
	let n = 0;
	let k = 0;
	while (k < 3) {
		try {
			k++;
			if (k == 2) {
				continue;
			}
			n += k;
			throw Odd('k');
		} catch {
			: (e) => {
				n += 100;
			}
		}
	}
	return n;
};
report('looped', looped);
