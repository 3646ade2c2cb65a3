return {
	validate: (e) => {
		if (e.game.is_turn_complete(e.caller)) {
			return 'Turn already completed by this player';
		}
	},
	// The master starts the next turn once the last player is done.
	apply: (e) => {
		let g = e.game;
		g.complete_turn(e.caller);
		if (g.is_master()) {
			for (player of g.get_players()) {
				if (!g.is_turn_complete(player.id)) {
					return;
				}
			}
			g.event('advance_turn', { turn_id: g.get_turn() + 1 });
		}
	},
	rollback: (e) => {
		e.game.uncomplete_turn(e.caller);
	}
};
