// A planet size "WxH" stands for the two map sizes; keys the map settings do
// not hold are ignored. Every player has to confirm the changed settings
// again, and a rollback gives back what each player had confirmed.
let expand = (changes) => {
	let pairs = [];
	for (change of changes) {
		if (change[0] == 'planet_size') {
			let size = #split(change[1], 'x');
			pairs :+ ['size_x', #to_int(size[0])];
			pairs :+ ['size_y', #to_int(size[1])];
		} else {
			pairs :+ change;
		}
	}
	return pairs;
};

// A settings value reads through to the setting: the old value is kept as
// a value of its own.
let copy = (value) => {
	let type = #typeof(value);
	if (type == 'Int') {
		return value + 0;
	}
	if (type == 'Float') {
		return value + 0.0;
	}
	if (type == 'String') {
		return value + '';
	}
	if (type == 'Bool') {
		return value == true;
	}
	return value;
};

return {
	validate: (e) => {
		if (e.game.is_started()) {
			return 'Game has already started';
		}
		if (e.caller != 0) {
			return 'Only master is allowed to change game settings';
		}
	},
	apply: (e) => {
		let map = e.game.get_settings().global.map;
		let old_settings = [];
		for (pair of expand(e.data.changes)) {
			let key = pair[0];
			if (#is_defined(map[key])) {
				old_settings :+ [key, copy(map[key])];
				map[key] = pair[1];
			}
		}
		let old_ready = [];
		for (player of e.game.get_players()) {
			old_ready :+ [player.id, player.is_ready()];
			player.set_ready(false);
		}
		e.game.trigger('game_settings', { settings: e.data.changes });
		return { old_settings: old_settings, old_ready: old_ready };
	},
	rollback: (e) => {
		let map = e.game.get_settings().global.map;
		let old_settings = e.applied.old_settings;
		// Backwards, so a key changed twice ends with its first value.
		let i = #sizeof(old_settings);
		while (i > 0) {
			i--;
			map[old_settings[i][0]] = old_settings[i][1];
		}
		for (ready of e.applied.old_ready) {
			e.game.get_player(ready[0]).set_ready(ready[1]);
		}
		e.game.trigger('game_settings', { settings: old_settings });
	}
};
