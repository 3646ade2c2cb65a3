// The smaller and the larger of two numbers of one type.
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

let nan = #to_float('nan');
#print(#min(3, 0 - 4), #max(3, 0 - 4), #max(3, 3), #typeof(#max(3, 3)));
#print(#min(0.0 - 0.5, 0.25), #max(0.0 - 0.5, 0.25), #min(nan, 1.5), #max(1.5, nan));
fails(() => { #min(1, 2.5); });
fails(() => { #max(2.5, 1); });
fails(() => { #min(1, null); });
fails(() => { #max(true, 'a'); });
fails(() => { #min(1, 2, 3); });
fails(() => { #max(1); });
