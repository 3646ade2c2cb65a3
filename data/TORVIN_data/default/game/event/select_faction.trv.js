let select = (game, player, faction) => {
	if (faction == 'RANDOM') {
		player.unset_faction();
	} else {
		player.set_faction_by_id(faction);
	}
	game.trigger('player_update', { player: player });
};

// "RANDOM" or the id of a faction the game knows.
let is_faction = (game, faction) => {
	if (#typeof(faction) != 'String') {
		return false;
	}
	if (faction == 'RANDOM') {
		return true;
	}
	for (known of game.get_fm().list()) {
		if (known.id == faction) {
			return true;
		}
	}
	return false;
};

return {
	validate: (e) => {
		if (e.game.is_started()) {
			return 'Game has already started';
		}
		if (!is_faction(e.game, e.data.faction)) {
			return 'Invalid faction';
		}
	},
	apply: (e) => {
		let player = e.game.get_player(e.caller);
		let old = player.get_faction();
		let faction = 'RANDOM';
		if (#is_defined(old)) {
			faction = old.id;
		}
		select(e.game, player, e.data.faction);
		return { faction: faction };
	},
	rollback: (e) => {
		select(e.game, e.game.get_player(e.caller), e.applied.faction);
	}
};
