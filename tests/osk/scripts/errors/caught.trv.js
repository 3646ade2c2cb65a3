// An error thrown in a try's body, however deep in its blocks, conditionals
// and loops, stops them all and reaches the try's handler; one the try has no
// handler for goes on to the try around it, in the same function or in a
// caller. The handler's result is the try's, and a return in the body still
// returns from the function.
let log = (a, b) => {
	#print(a, b);
};

let passes = () => {
	let n = 0;
	for (let i = 0; i < 6; i++) {
		try {
			if (i % 3 == 0) {
				throw Third(#to_string(i));
			}
			n += 10;
		} catch {
			Third: (e) => {
				n += 1;
			}
		}
	}
	return n;
};
log('passes', passes());

let deep = () => {
	let out = [];
	try {
		for (let i = 0; i < 3; i++) {
			let j = 0;
			while (j < 3) {
				if (i == 1 && j == 2) {
					switch (j) {
						case 2: {
							throw Deep(#to_string(i) + ',' + #to_string(j));
						}
					}
				}
				out :+ i * 10 + j;
				j++;
			}
		}
		out :+ 'never';
	} catch {
		: (e) => {
			out :+ e.type + ' ' + e.reason;
		}
	}
	out :+ 'after';
	return out;
};
log('deep', deep());

// An inner try without a handler for the class: the outer one catches it.
let nested = (which) => {
	try {
		try {
			if (which == 1) {
				throw Inner('one');
			}
			throw Outer('two');
		} catch {
			Inner: (e) => {
				return 'inner ' + e.reason;
			}
		}
	} catch {
		Outer: (e) => {
			return 'outer ' + e.reason;
		}
	}
};
log(nested(1), nested(2));

// No try for it in the function: the caller's catches it, with the trace of
// the throw.
let thrower = () => {
	try {
		throw Away('far');
	} catch {
		Other: (e) => {
			return 'wrong';
		}
	}
	return 'not reached';
};
try {
	thrower();
} catch {
	: (e) => {
		log(e.type + ' ' + e.reason, #sizeof(e.stacktrace) > 1);
	}
}

// The try's value, the body's return and a loop that goes on after a catch.
let value = () => {
	try {
		throw Value('v');
	} catch {
		: (e) => {
			return 'handled ' + e.reason;
		}
	}
};
log('value', value());
let returning = (x) => {
	try {
		if (x > 0) {
			return 'returned';
		}
		throw Low('low');
	} catch {
		: (e) => {
			return 'caught';
		}
	}
	return 'fell through';
};
log(returning(1), returning(0));

// A bare block and a loop over items, whose passes keep functions.
let kept = [];
try {
	{
		throw InBlock('block');
	}
} catch {
	: (e) => {
		log('block', e.reason);
	}
}
try {
	for (v of ['a', 'b', 'c']) {
		kept :+ () => {
			return v;
		};
		if (v == 'b') {
			throw Stop(v);
		}
	}
} catch {
	: (e) => {
		log('stopped at', e.reason);
	}
}
for (f of kept) {
	log('kept', f());
}

// A throw that is no error definition, and an error in a handler.
try {
	throw 5;
} catch {
	: (e) => {
		log(e.type, e.reason);
	}
}
try {
	try {
		throw First('1');
	} catch {
		: (e) => {
			throw Second('from handler of ' + e.reason);
		}
	}
} catch {
	: (e) => {
		log(e.type, e.reason);
	}
}
let counted = (n) => {
	let total = 0;
	for (let i = 0; i < n; i++) {
		try {
			if (i == 2) {
				throw Two('2');
			}
			total += i;
		} catch {
			: (e) => {
				total += 100;
			}
		}
	}
	return total;
};
log('counted', counted(4));
throw Uncaught('at the top');
