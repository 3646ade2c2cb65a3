let restore_value = #include('../objects').restore_value;

return {
	validate: (e) => {
		if (e.caller != 0) {
			return 'Only master is allowed to remove base pop';
		}
	},
	apply: (e) => {
		let g = e.game;
		let base = e.data.base;
		let pop = e.data.pop;
		let old_pop_type = pop.get_type();
		let old_variant = pop.variant;
		let old_id = pop.id;
		let old_worked_tile = pop.get('worked_tile');
		let old_nutrients = base.get('accumulated_nutrients');
		g.get('f_base_reset_nutrients')(g, base);
		if (#is_defined(old_worked_tile)) {
			g.get('f_base_pop_unwork_tile')(base, pop);
		}
		base.destroy_pop(pop);
		return {
			base: base,
			old_pop_type: old_pop_type,
			old_nutrients: old_nutrients,
			old_worked_tile: old_worked_tile,
			old_variant: old_variant,
			old_id: old_id
		};
	},
	rollback: (e) => {
		let g = e.game;
		let a = e.applied;
		let base = e.data.base;
		// With its old variant and id the pop is what it was, and nothing is
		// drawn: a rollback leaves the game's generator and the base's pop ids
		// where the master's are.
		let pop = base.create_pop({
			type: a.old_pop_type,
			worked_tile: a.old_worked_tile,
			variant: a.old_variant,
			id: a.old_id
		});
		if (#is_defined(a.old_worked_tile)) {
			g.get('f_base_pop_work_tile')(base, pop, a.old_worked_tile);
			// Working a tile makes a worker of it.
			pop.set_type(a.old_pop_type);
		}
		restore_value(base, 'accumulated_nutrients', a.old_nutrients);
	}
};
