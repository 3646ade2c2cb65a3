// The unit as it is now: a copy of its object would keep its changes.
let live = #include('../objects').live_unit;

return {
	validate: (e) => {
		let unit = live(e.game, e.data.unit);
		if (!#is_defined(unit)) {
			return 'Invalid unit';
		}
		if (unit.owner != e.caller) {
			return 'Unit can only be moved by it\'s owner';
		}
		if (unit.get_tile().is_locked()) {
			return 'Unit tile is locked';
		}
		if (unit.movement <= 0.0) {
			return 'Unit is out of moves';
		}
	},
	apply: (e) => {
		let unit = live(e.game, e.data.unit);
		// Computed anew: a value taken from a unit member reads through to it.
		let original_movement = unit.movement * 1.0;
		unit.movement = 0.0;
		return { original_movement: original_movement };
	},
	rollback: (e) => {
		let unit = live(e.game, e.data.unit);
		unit.movement = e.applied.original_movement;
	}
};
