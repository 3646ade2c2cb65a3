return {
	validate: (e) => {
		if (e.caller != 0) {
			return 'Only master is allowed to spawn bases';
		}
	},
	apply: (e) => {
		let base = e.game.bm.spawn_base(e.data.owner, e.data.tile, {
			facilities: e.data.facilities,
			production: 'STOCKPILE_ENERGY'
		});
		return { base: base };
	},
	// By id: the object may outlive the base.
	rollback: (e) => {
		e.game.bm.despawn_base(e.applied.base.id);
	}
};
