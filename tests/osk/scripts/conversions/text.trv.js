// The script text and the debug text of every kind of value.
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

#print(#to_string('abc') == 'abc', #typeof(#to_string(42)), #to_string(42) == #to_dump(42));
#print(#to_string(42), #to_string(1.5), #to_string(2.0), #to_string(true), #to_string(null));
#print(#to_string([1, 'a', [2.5]]), #to_string({ b: 1, a: 'x' }), #to_string(#undefined));
#print(#to_dump(42), #to_dump(1.5), #to_dump('s'), #to_dump(true), #to_dump(null), #to_dump(#undefined));
#print(#to_dump([1, 'a']), #to_dump({ b: 1, a: 'x' }), #to_dump(() => {}));
#print(#to_dump(#to_color(255, 0, 0)));
fails(() => { #to_string(); });
fails(() => { #to_dump(1, 2); });
