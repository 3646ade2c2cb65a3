// A pop that works another tile leaves it: a rollback puts it back there,
// with the type it had.
let objects = #include('../objects');

let workable = (base, tile) => {
	for (candidate of base.get_workable_tiles()) {
		if (objects.same_tile(candidate, tile)) {
			return true;
		}
	}
	return false;
};

return {
	validate: (e) => {
		let base = e.data.base;
		let pop = e.data.pop;
		let tile = e.data.tile;
		if (#classof(base) != 'Base') {
			return 'Invalid base';
		}
		if (#classof(pop) != 'Pop') {
			return 'Invalid pop';
		}
		if (#classof(tile) != 'Tile') {
			return 'Invalid tile';
		}
		if (!objects.owns_base(base, e.caller)) {
			return 'Only base owner can control base pops';
		}
		if (tile.has('working_pop')) {
			return 'Tile is already being worked';
		}
		if (!objects.in_base(pop, base)) {
			return 'Pop does not belong to this base';
		}
		if (!workable(base, tile)) {
			return 'Tile can not be worked by this base';
		}
	},
	apply: (e) => {
		let base = e.data.base;
		let pop = e.data.pop;
		let old_type = pop.get_type();
		let old_tile = pop.get('worked_tile');
		e.game.get('f_base_pop_work_tile')(base, pop, e.data.tile);
		return { old_type: old_type, old_tile: old_tile };
	},
	rollback: (e) => {
		let g = e.game;
		let base = e.data.base;
		let pop = e.data.pop;
		g.get('f_base_pop_unwork_tile')(base, pop);
		if (#is_defined(e.applied.old_tile)) {
			g.get('f_base_pop_work_tile')(base, pop, e.applied.old_tile);
		}
		pop.set_type(e.applied.old_type);
	}
};
