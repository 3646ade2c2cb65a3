return {
	validate: (e) => {
		if (e.game.is_started()) {
			return 'Game has already started';
		}
		if (#typeof(e.data.ready) != 'Bool') {
			return 'Invalid ready state';
		}
	},
	apply: (e) => {
		let player = e.game.get_player(e.caller);
		let was_ready = player.is_ready();
		if (was_ready != e.data.ready) {
			player.set_ready(e.data.ready);
			return { was_ready: was_ready };
		}
	},
	rollback: (e) => {
		if (#is_defined(e.applied) && #is_defined(e.applied.was_ready)) {
			let player = e.game.get_player(e.caller);
			if (player.is_ready() != e.applied.was_ready) {
				player.set_ready(e.applied.was_ready);
			}
		}
	}
};
