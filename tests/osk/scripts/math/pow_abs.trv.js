// Powers and magnitudes, with the Int results that do not fit.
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

// 2^63 wraps to the smallest Int.
let smallest = 65536 * 65536 * 65536 * 32768;
#print(#pow(2, 10), #pow(2, 0 - 1), #pow(0 - 8, 2), #pow(0, 0), #pow(0 - 2, 63));
#print(#pow(2.0, 3), #pow(2, 3.0), #pow(4, 0.5), #typeof(#pow(4, 0.5)), #pow(2.0, 128), #pow(0.0 - 2.0, 129));
#print(#typeof(#pow(0 - 8, 0.5)), #pow(0 - 8, 0.5) == #pow(0 - 8, 0.5));
fails(() => { #pow(2, 63); });
fails(() => { #pow(10, 400); });
fails(() => { #pow(0, 0 - 1); });
fails(() => { #pow('2', 'x'); });
fails(() => { #pow(2, 'x'); });
fails(() => { #pow(2); });

#print(#abs(0 - 5), #abs(5), #abs(0.0 - 1.25), #abs(0.0 * (0.0 - 1.0)), #abs(smallest + 1));
fails(() => { #abs(smallest); });
fails(() => { #abs('x'); });
fails(() => { #abs(null); });
fails(() => { #abs(1, 2); });
