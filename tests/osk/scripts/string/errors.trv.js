// What the text functions refuse, and in which order they check.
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

fails(() => { #uppercase(); });
fails(() => { #lowercase('a', 'b'); });
fails(() => { #uppercase(1); });
fails(() => { #trim(5); });
fails(() => { #trim(['a']); });

fails(() => { #split('a'); });
fails(() => { #split(1, ','); });
fails(() => { #split('a', null); });
fails(() => { #split('a--b', '--'); });
fails(() => { #split('ab', ''); });

fails(() => { #pad('7', 'left', 3); });
fails(() => { #pad(7, 'left', 3, '0'); });
fails(() => { #pad('7', 'left', 3.0, '0'); });
fails(() => { #pad('7', 'middle', 3.0, '0'); });
fails(() => { #pad('7', 'center', 3, ' '); });
fails(() => { #pad('7', 'Left', 3, ' '); });
fails(() => { #pad('7', 'left', 3, ''); });
fails(() => { #pad('7', 'left', 3, 'ab'); });

// Widths that would need gigabytes are refused before anything is made.
let big = 2147483647 + 1;
fails(() => { #pad('7', 'left', big, '0'); });
fails(() => { #pad('7', 'right', big * big, '0'); });
fails(() => { #pad('', 'right', 16777216 + 1, '0'); });
#print(#sizeof(#split(#pad('', 'left', 16777216, 'a'), ',')));
#print('done');
