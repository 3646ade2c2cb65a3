// What a despawned unit was is kept as plain values for the rollback.
let objects = #include('../objects');

return {
	validate: (e) => {
		if (e.caller != 0) {
			return 'Only master is allowed to despawn units';
		}
	},
	apply: (e) => {
		// As it is now, not as the sender's copy of its object says.
		let unit = e.game.um.get_unit(e.data.unit.id);
		let orig = objects.unit_record(unit);
		// By assignment: a literal would copy the object, and a copy reads
		// from the unit that the despawn deletes.
		let applied = {};
		applied.unit = unit;
		applied.orig = orig;
		e.game.um.despawn_unit(unit.id);
		return applied;
	},
	// Back under its old id, with the moves it had left.
	rollback: (e) => {
		objects.respawn(e.game, e.applied.orig);
	}
};
