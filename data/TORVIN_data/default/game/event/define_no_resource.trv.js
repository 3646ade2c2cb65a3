return {
	validate: (e) => {
		if (e.caller != 0) {
			return 'Only master is allowed to define resources';
		}
	},
	apply: (e) => {
		e.game.rm.define_no_resource({ render: e.data.render });
		return {};
	},
	rollback: (e) => {
		e.game.rm.undefine_no_resource();
	}
};
