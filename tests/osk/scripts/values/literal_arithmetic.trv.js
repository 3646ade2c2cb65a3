// Arithmetic of literals gives what it gives at run time, however often it
// runs, and refuses what it refuses there, at the same place.
let report = (f) => {
	try {
		#print(f());
	} catch {
		: (e) => {
			#print(e.type, e.reason);
		}
	}
};
let texts = [];
for (let i = 0; i < 3; i++) {
	let t = 'a' + 'bc' + 'def';
	texts :+ t;
	texts :+ t + #to_string(i);
}
#print(texts, texts[0] == 'abcdef');
let long = 'a line of text that is long enough to be kept in a buffer of its own' + ', and more';
#print(long, long + '!', long);
#print(0 - 4, 7 * 6 + 1, 7 / 2, 7 % 3, 0 - 7 % 3, 2.5 * 2.0, 1.0 / 4.0, 2147483647 * 2147483647 * 4);
let v = 0 - 1;
v = 2 * 3;
v += 1 + 1;
#print(v);
switch (2 - 1) {
	case 0 + 1: {
		#print('one');
		break;
	}
	default: {
		#print('other');
	}
}
report(() => { return 1 / 0; });
report(() => { return 1 % 0; });
report(() => { return 1.0 / 0.0; });
report(() => { return 1 + 2.0; });
report(() => { return 'a' - 'b'; });
report(() => { return 'a' + 1; });
report(() => { return (65536 * 65536 * 65536 * 32768) / (0 - 1); });
report(() => { return (65536 * 65536 * 65536 * 32768) % (0 - 1); });
report(() => { return [1] + [2]; });
