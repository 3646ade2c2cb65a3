// A reset takes effect in the next step: the game module is reset, then the
// entries run again, with the handlers of before gone.
let runs = 0;
#main((torvin) => {
	runs++;
	#print('entry', runs, 'handlers left:', torvin.trigger('probe'), torvin.game.trigger('probe'));
	if (runs == 1) {
		torvin.on('probe', (e) => {
			return true;
		});
		torvin.game.on('probe', (e) => {
			return true;
		});
		#print('before reset:', torvin.trigger('probe'), torvin.game.trigger('probe'));
		torvin.reset('any', 'arguments');
		#print('after reset:', torvin.trigger('probe'), torvin.game.trigger('probe'));
	} else {
		// Registered after the game module's reset, so it stays.
		torvin.game.on('probe', (e) => {
			return true;
		});
		#async(50, () => {
			#print('game handler later:', torvin.game.trigger('probe'));
			torvin.exit();
		});
	}
});
