// Timers run after the script, in due order and then in creation order;
// their results decide whether they run again.
#async(300, () => { #print('300: last of the single timers'); });
#async(0, () => { #print('0: first'); });
#async(200, () => { #print('200: after the repeats'); });
#async(0, () => { #print('0: second, created later'); });

let runs = 0;
#async(40, () => {
	runs++;
	#print('repeat', runs);
	return runs < 3;
});

let again = 0;
#async(0, () => {
	again++;
	#print('int result', again);
	if (again == 1) {
		return 400;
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
