// Player values (energy and the like) are the rules' to change: only the
// master sends them.
return {
	validate: (e) => {
		if (e.caller != 0) {
			return 'Only master is allowed to change player values';
		}
	},
	apply: (e) => {
		e.data.player.add_value(e.data.key, #to_float(e.data.value));
	},
	rollback: (e) => {
		e.data.player.add_value(e.data.key, 0.0 - #to_float(e.data.value));
	}
};
