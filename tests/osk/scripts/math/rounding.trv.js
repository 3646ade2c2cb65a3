// Floats rounded to Ints, square roots, and Floats that have no Int.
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

#print(#floor(2.7), #floor(0.0 - 2.2), #ceil(0.0 - 0.5), #ceil(2.1), #typeof(#ceil(2.1)));
#print(#round(2.5), #round(0.0 - 2.5), #round(2.4999), #round(0.0 - 0.4));
#print(#floor(#to_float('-9223372036854775808')), #floor(#to_float('16777216')));
#print(#sqrt(2.25), #sqrt(0.0), #sqrt(0.0 * (0.0 - 1.0)), #sqrt(0.0 - 1.0) == #sqrt(0.0 - 1.0));
fails(() => { #floor(3); });
fails(() => { #sqrt(4); });
fails(() => { #round(); });
fails(() => { #floor(#to_float('9223372036854775807')); });
fails(() => { #ceil(#to_float('nan')); });
fails(() => { #round(#to_float('inf')); });
fails(() => { #floor(#to_float('-inf')); });
