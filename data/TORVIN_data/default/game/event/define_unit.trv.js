return {
	validate: (e) => {
		if (e.caller != 0) {
			return 'Only master is allowed to define units';
		}
	},
	apply: (e) => {
		e.game.um.define_unit(e.data.id, e.data.data);
		return { id: e.data.id };
	},
	rollback: (e) => {
		e.game.um.undefine_unit(e.applied.id);
	}
};
