// Random draws stay within their bounds, both included; refusals change nothing.
let fails = (f) => {
	try {
		f();
		#print('no error');
	} catch {
		: (e) => {
			#print(e.type, e.reason);
		}
	}
};

let smallest = 65536 * 65536 * 65536 * 32768;
let largest = smallest - 1;

let within = (min, max, count) => {
	let ok = true;
	let seen_min = false;
	let seen_max = false;
	for (let i = 0; i < count; i++) {
		let v = #random_int(min, max);
		if (v < min || v > max) {
			ok = false;
		}
		if (v == min) {
			seen_min = true;
		}
		if (v == max) {
			seen_max = true;
		}
	}
	return [ok, seen_min, seen_max];
};

#print(#random_int(5, 5), within(0, 1, 200), within(0 - 3, 3, 400));

// Spans wider than the Int range: every draw is an Int within them, of both signs.
let signs = (min, max) => {
	let negative = false;
	let positive = false;
	for (let i = 0; i < 200; i++) {
		let v = #random_int(min, max);
		if (v < 0) {
			negative = true;
		}
		if (v > 0) {
			positive = true;
		}
	}
	return [negative, positive];
};
#print(signs(smallest, largest), signs(smallest, largest - 1));

let floats = (min, max) => {
	let ok = true;
	for (let i = 0; i < 200; i++) {
		let v = #random_float(min, max);
		if (v < min || v > max) {
			ok = false;
		}
	}
	return ok;
};
#print(#random_float(2.0, 2.0), #typeof(#random_float(0.0, 1.0)), floats(0.0, 1.0), floats(0.1, 0.3));
#print(floats(#to_float('-3.4e38'), #to_float('3.4e38')));

fails(() => { #random_int(6, 1); });
fails(() => { #random_int(1.0, 2); });
fails(() => { #random_int(1, 2.0); });
fails(() => { #random_int(1); });
fails(() => { #random_float(0, 1); });
fails(() => { #random_float(1.0, 0.5); });
fails(() => { #random_float(0.0, 'x'); });
