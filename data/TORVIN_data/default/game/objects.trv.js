// What the event handlers ask of the objects an event names.

// The unit as it is now, or undefined when there is none. A unit object
// that the sender kept in a variable travels as a copy, whose values are
// those of its time and whose changes stay with it.
let live_unit = (game, unit) => {
	if (#classof(unit) != 'Unit' || !game.um.has_unit(unit.id)) {
		return undefined;
	}
	return game.um.get_unit(unit.id);
};

// What a unit is, as plain values: the members of a unit object read
// through to the unit (which a despawn deletes), and so does a value taken
// from them unless it is computed anew.
let unit_record = (unit) => {
	return {
		id: unit.id,
		def: unit.def,
		owner: unit.owner,
		x: unit.tile.x,
		y: unit.tile.y,
		morale: unit.morale + 0,
		health: unit.health * 1.0,
		movement: unit.movement * 1.0,
		moved_this_turn: unit.moved_this_turn == true
	};
};

// The recorded unit back under its old id, with the moves it had left.
let respawn = (game, record) => {
	let unit = game.um.spawn_unit({
		id: record.id,
		def: record.def,
		owner: game.get_player(record.owner),
		tile: game.tm.get_tile(record.x, record.y),
		morale: record.morale,
		health: record.health
	});
	unit.movement = record.movement;
	unit.moved_this_turn = record.moved_this_turn;
};

let same_tile = (a, b) => {
	return a.x == b.x && a.y == b.y;
};

// Whether the caller's slot holds the base's owner; a base whose player has
// left is nobody's.
let owns_base = (base, caller) => {
	let owner = base.get_owner();
	return #is_defined(owner) && owner != null && owner.id == caller;
};

// Whether the pop lives in the base.
let in_base = (pop, base) => {
	let pop_base = pop.get_base();
	return #is_defined(pop_base) && pop_base.id == base.id;
};

// A stored value put back as it was: one that was not there goes again
// rather than coming back as something.
let restore_value = (object, key, value) => {
	if (#is_defined(value)) {
		object.set(key, value);
	} else {
		object.unset(key);
	}
};

return {
	live_unit: live_unit,
	unit_record: unit_record,
	respawn: respawn,
	same_tile: same_tile,
	owns_base: owns_base,
	in_base: in_base,
	restore_value: restore_value
};
