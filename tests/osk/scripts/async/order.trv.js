// Timers run after the script, in due order and then in creation order;
// their results decide whether they run again.
#async(600, () => { #print('600: last of the single timers'); });
#async(0, () => { #print('0: first'); });
#async(500, () => { #print('500: after the repeats'); });
#async(0, () => { #print('0: second, created later'); });

let runs = 0;
#async(100, () => {
	runs++;
	#print('repeat', runs);
	if (runs < 3) {
		return 10;
	}
});

let again = 0;
#async(0, () => {
	again++;
	#print('int result', again);
	if (again == 1) {
		return 700;
	}
	return false;
});

#async(0, () => { #print('undefined ends'); return undefined; });
#async(0, () => { #print('null ends'); return null; });

#async(0, () => {
	#print('nested: outer');
	#async(0, () => { #print('nested: inner, a step later'); });
});

#print('script done, nothing ran yet');
