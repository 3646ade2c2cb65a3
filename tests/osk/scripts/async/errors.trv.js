// Refused calls schedule nothing; a failing handler ends its own timer only.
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
let f = () => { #print('must not run'); };

fails(() => { #async(0 - 1, f); });
fails(() => { #async(3600001, f); });
fails(() => { #async(10, 'f'); });
fails(() => { #async(0 - 1, 'f'); });
fails(() => { #async(10.0, f); });
fails(() => { #async(10); });
fails(() => { #async(10, f, f); });
let longest = #async(3600000, () => { #print('an hour later'); });
longest.stop();

#async(0, () => { #print('returns a string'); return 'text'; });
#async(0, () => { #print('throws'); throw Broken('handler failed'); });
#async(0, () => { #print('returns a negative delay'); return 0 - 1; });
#async(0, () => { #print('returns a float'); return 1.5; });
#async(0, () => {
	try {
		throw Caught('inside');
	} catch {
		: (e) => {
			#print('caught in handler:', e.type, e.reason);
		}
	}
});
#async(20, () => { #print('later timers still run'); });
#print('script done');
