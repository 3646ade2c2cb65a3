let owns_base = #include('../objects').owns_base;

// Only what the base's owner may build: another id would fail the apply on
// every seat that the event reached.
let is_choice = (base, id) => {
	if (#typeof(id) != 'String') {
		return false;
	}
	for (choice of base.get_production_choices()) {
		if (choice.id == id) {
			return true;
		}
	}
	return false;
};

return {
	validate: (e) => {
		let base = e.data.base;
		if (#classof(base) != 'Base') {
			return 'Invalid base';
		}
		if (!owns_base(base, e.caller)) {
			return 'Only base owner can control base production';
		}
		if (!is_choice(base, e.data.id)) {
			return 'Invalid production choice';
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
