// Strings, Ints and Floats into Ints and Floats, and what is refused.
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

#print(#to_int('42'), #to_int('  42abc'), #to_int('12.7'), #to_int('+5'), #to_int('0x1A'), #to_int(7));
#print(#to_int('-2147483648'), #to_int('2147483647'), #typeof(#to_int('1')));
fails(() => { #to_int(''); });
fails(() => { #to_int('abc'); });
fails(() => { #to_int('3000000000'); });
fails(() => { #to_int('-2147483649'); });
fails(() => { #to_int('123456789012345678901234567890'); });
fails(() => { #to_int(1.5); });
fails(() => { #to_int(true); });
fails(() => { #to_int([1]); });
fails(() => { #to_int(#undefined); });
fails(() => { #to_int(); });

#print(#to_float(3), #to_float('1e3'), #to_float(' -1.25xyz'), #to_float('0x10'), #to_float(2.5));
#print(#to_float('inf'), #to_float(16777217), #typeof(#to_float(3)));
fails(() => { #to_float('abc'); });
fails(() => { #to_float('1e39'); });
fails(() => { #to_float(true); });
fails(() => { #to_float({ a: 1 }); });
fails(() => { #to_float(1.0, 2.0); });
