// A handle's stop cancels a pending timer; stopping twice, or after the end,
// does nothing.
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

let cancelled = #async(0, () => { #print('never runs'); });
#print(#classof(cancelled), #keys(cancelled));
#print(cancelled.stop(), cancelled.stop());

let ticks = 0;
let ticker = #async(2, () => {
	ticks++;
	#print('tick', ticks);
	if (ticks == 3) {
		ticker.stop();
	}
	return true;
});

let victim = #async(500, () => { #print('never runs either'); });
#async(300, () => {
	#print('stopping another timer');
	victim.stop();
});

let once = #async(0, () => { #print('once'); });
#async(400, () => {
	#print('stop after the end:', once.stop());
});

fails(() => { once.stop(1); });
#print('script done');
