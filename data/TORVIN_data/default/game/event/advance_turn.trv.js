// The first turn starts before anybody could complete one.
return {
	validate: (e) => {
		let g = e.game;
		if (e.caller != 0) {
			return 'Only host can advance turn';
		}
		if (e.data.turn_id != 1) {
			for (player of g.get_players()) {
				if (!g.is_turn_complete(player.id)) {
					return 'Can\'t advance turn because player ' + #to_string(player.id) + ' did not complete it';
				}
			}
		}
	},
	apply: (e) => {
		e.game.advance_turn(e.data.turn_id);
	},
	// A turn advance is not undone.
	rollback: (e) => {}
};
