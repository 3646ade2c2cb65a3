// What a player may build is the rules' to decide: only the master hands out
// production choices.
return {
	validate: (e) => {
		if (e.caller != 0) {
			return 'Only master is allowed to add production choices';
		}
	},
	apply: (e) => {
		e.data.player.add_production_choice(e.data.id, e.data.data);
		return { player: e.data.player, id: e.data.id };
	},
	rollback: (e) => {
		e.applied.player.remove_production_choice(e.applied.id);
	}
};
