// A reset takes effect in the next step: the game module is reset, then the
// entries run again, with the handlers of before gone. The game module has
// a game state then (run makes one, without an installation, and init links
// it), so its reset drops its handlers through the script space's queue.
let runs = 0;
#main((torvin) => {
	runs++;
	#print('entry', runs, 'handlers left:', torvin.trigger('probe'), torvin.game.trigger('probe'));
	if (runs == 1) {
		torvin.run();
		torvin.init();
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
