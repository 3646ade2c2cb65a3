return {
	validate: (e) => {
		if (e.caller != 0) {
			return 'Only master is allowed to spawn units';
		}
	},
	apply: (e) => {
		let d = e.data;
		let unit = e.game.um.spawn_unit({
			def: d.type,
			owner: d.owner,
			tile: d.tile,
			morale: d.morale,
			health: d.health
		});
		return { unit: unit };
	},
	// By id: the object may outlive the unit.
	rollback: (e) => {
		e.game.um.despawn_unit(e.applied.unit.id);
	}
};
