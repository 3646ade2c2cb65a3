// What a base's turn changes, as the master reckoned it (game/bases): its
// stored values, a facility it built and the production that follows. The
// turn's rules run on the master alone; this carries their outcome to every
// side.
let restore_value = #include('../objects').restore_value;

return {
	validate: (e) => {
		if (e.caller != 0) {
			return 'Only master is allowed to advance bases';
		}
		if (#classof(e.data.base) != 'Base') {
			return 'Invalid base';
		}
	},
	apply: (e) => {
		let base = e.data.base;
		let old_values = [];
		for (key in e.data.values) {
			old_values :+ [key, base.get(key)];
			base.set(key, e.data.values[key]);
		}
		let old_production = undefined;
		let production = base.get_production();
		if (#is_defined(production)) {
			old_production = production.id;
		}
		if (#is_defined(e.data.facility)) {
			base.add_facility(e.data.facility);
		}
		if (#is_defined(e.data.production)) {
			base.set_production(e.data.production);
		}
		return { old_values: old_values, old_production: old_production };
	},
	// A facility built stays: a turn's outcome is not undone beyond its values
	// and production.
	rollback: (e) => {
		let base = e.data.base;
		for (entry of e.applied.old_values) {
			restore_value(base, entry[0], entry[1]);
		}
		if (#is_defined(e.data.production) && #is_defined(e.applied.old_production)) {
			base.set_production(e.applied.old_production);
		}
	}
};
