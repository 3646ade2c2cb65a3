// A timer that asks to run again at once runs once per engine step, so two
// of them take turns instead of one running for ever.
let a = 0;
let b = 0;
#async(0, () => {
	a++;
	#print('a', a);
	return a < 3;
});
#async(0, () => {
	b++;
	#print('b', b);
	if (b < 3) {
		return 0;
	}
});
