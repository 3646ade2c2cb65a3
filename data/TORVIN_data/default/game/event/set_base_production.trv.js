let owns_base = #include('../objects').owns_base;

return {
	validate: (e) => {
		let base = e.data.base;
		if (#classof(base) != 'Base') {
			return 'Invalid base';
		}
		if (!owns_base(base, e.caller)) {
			return 'Only base owner can control base production';
		}
	},
	apply: (e) => {
		let base = e.data.base;
		let production = base.get_production();
		let old_id = undefined;
		if (#is_defined(production)) {
			old_id = production.id;
		}
		base.set_production(e.data.id);
		return { old_id: old_id };
	},
	rollback: (e) => {
		if (#is_defined(e.applied.old_id)) {
			e.data.base.set_production(e.applied.old_id);
		}
	}
};
