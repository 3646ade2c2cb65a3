let objects = #include('../objects');

return {
	validate: (e) => {
		let base = e.data.base;
		let tile = e.data.tile;
		if (#classof(base) != 'Base') {
			return 'Invalid base';
		}
		if (#classof(tile) != 'Tile') {
			return 'Invalid tile';
		}
		if (!objects.owns_base(base, e.caller)) {
			return 'Only base owner can control base pops';
		}
		if (!tile.has('working_pop')) {
			return 'Tile is not being worked';
		}
		if (!objects.in_base(tile.get('working_pop'), base)) {
			return 'Tile is not worked by this base';
		}
	},
	apply: (e) => {
		let pop = e.data.tile.get('working_pop');
		let old_type = pop.get_type();
		e.game.get('f_base_pop_unwork_tile')(e.data.base, pop, 'DOCTOR');
		return { pop: pop, old_type: old_type };
	},
	rollback: (e) => {
		let pop = e.applied.pop;
		e.game.get('f_base_pop_work_tile')(e.data.base, pop, e.data.tile);
		pop.set_type(e.applied.old_type);
	}
};
