let restore_value = #include('../objects').restore_value;

return {
	validate: (e) => {
		if (e.caller != 0) {
			return 'Only master is allowed to add base pop';
		}
	},
	// The master draws how the pop looks; the event carries it to every side,
	// whose generators are not the master's.
	resolve: (e) => {
		return { variant: e.data.base.pick_pop_variant() };
	},
	apply: (e) => {
		let g = e.game;
		let base = e.data.base;
		let worked_tile = e.data.worked_tile;
		let old_nutrients = base.get('accumulated_nutrients');
		g.get('f_base_reset_nutrients')(g, base);
		// Without the master's draw (a step called by itself) the master
		// draws here.
		let variant = undefined;
		if (#is_defined(e.resolved)) {
			variant = e.resolved.variant;
		}
		let pop = base.create_pop({ type: e.data.type, worked_tile: worked_tile, variant: variant });
		if (#is_defined(worked_tile)) {
			g.get('f_base_pop_work_tile')(base, pop, worked_tile);
		}
		return { base: base, pop: pop, old_nutrients: old_nutrients, worked_tile: worked_tile };
	},
	rollback: (e) => {
		let a = e.applied;
		if (#is_defined(a.worked_tile)) {
			e.game.get('f_base_pop_unwork_tile')(a.base, a.pop);
		}
		a.base.destroy_pop(a.pop);
		restore_value(a.base, 'accumulated_nutrients', a.old_nutrients);
	}
};
