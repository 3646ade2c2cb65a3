let objects = #include('../objects');
let live = objects.live_unit;
let same_tile = objects.same_tile;

// Roads of their own do not exist yet: a move between two river tiles on
// land counts as along a road. Every unit of the default game is a native
// life form, which moves through fungus as along a road on land.
let is_road = (src, dst) => {
	return src.is_land && dst.is_land && src.features.river && dst.features.river;
};

let movement_cost = (src, dst) => {
	if (is_road(src, dst)) {
		return 1.0 / 3.0;
	}
	if (dst.features.xenofungus) {
		if (dst.is_water) {
			return 1.0;
		}
		return 1.0 / 3.0;
	}
	return 1.0;
};

let after_cost = (src, dst) => {
	if (is_road(src, dst) || dst.features.xenofungus) {
		return 0.0;
	}
	if (dst.is_land && dst.rockiness >= 3) {
		return 1.0;
	}
	return 0.0;
};


return {
	validate: (e) => {
		let unit = live(e.game, e.data.unit);
		let dst = e.data.tile;
		if (!#is_defined(unit)) {
			return 'Invalid unit';
		}
		if (#classof(dst) != 'Tile') {
			return 'Invalid destination tile';
		}
		if (unit.owner != e.caller) {
			return 'Unit can only be moved by it\'s owner';
		}
		let src = unit.get_tile();
		if (same_tile(src, dst)) {
			return 'Source tile is same as destination tile';
		}
		if (src.is_locked()) {
			return 'Source tile is locked';
		}
		if (dst.is_locked()) {
			return 'Destination tile is locked';
		}
		if (unit.is_immovable) {
			return 'Unit is immovable';
		}
		if (unit.movement <= 0.0) {
			return 'Unit is out of moves';
		}
		if (!src.is_adjactent_to(dst)) {
			return 'Destination tile is not adjactent to source tile';
		}
		if (unit.is_land && dst.is_water) {
			return 'Land units can\'t move to water tile';
		}
		if (unit.is_water && dst.is_land) {
			return 'Water units can\'t move to land tile';
		}
		for (other of dst.get_units()) {
			if (other.owner != unit.owner) {
				return 'Destination tile contains foreign units (combat not implemented yet)';
			}
		}
	},
	// Short of points, the move may still succeed: the more points left,
	// the likelier.
	resolve: (e) => {
		let unit = live(e.game, e.data.unit);
		let movement = unit.movement * 1.0;
		let cost = movement_cost(unit.get_tile(), e.data.tile);
		let is_movement_successful = movement >= cost;
		if (!is_movement_successful) {
			is_movement_successful = e.game.random.get_float(0.0, cost) < movement;
		}
		return { is_movement_successful: is_movement_successful };
	},
	apply: (e) => {
		let unit = live(e.game, e.data.unit);
		let src = unit.get_tile();
		let dst = e.data.tile;
		// Computed anew: a value taken from a unit member reads through to it.
		let movement = unit.movement * 1.0;
		let orig = {
			tile: src,
			movement: movement,
			moved_this_turn: unit.moved_this_turn == true
		};
		let total = movement_cost(src, dst) + after_cost(src, dst);
		// A failed move costs its points all the same.
		let finish = () => {
			if (movement >= total) {
				unit.movement = movement - total;
			} else {
				unit.movement = 0.0;
			}
			unit.moved_this_turn = true;
		};
		if (e.resolved.is_movement_successful) {
			unit.move_to_tile(dst, finish);
		} else {
			finish();
		}
		return { orig: orig };
	},
	rollback: (e) => {
		let unit = live(e.game, e.data.unit);
		let orig = e.applied.orig;
		let restore = () => {
			unit.movement = orig.movement;
			unit.moved_this_turn = orig.moved_this_turn;
		};
		if (same_tile(unit.get_tile(), orig.tile)) {
			restore();
		} else {
			unit.move_to_tile(orig.tile, restore);
		}
	}
};
