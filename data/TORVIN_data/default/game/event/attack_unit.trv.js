// A fight is a row of exchanges until one side has no health left; its
// damage shows as the animations play, not when the event is applied.
let objects = #include('../objects');
let live = objects.live_unit;
let same_tile = objects.same_tile;

let MIN_DAMAGE_VALUE = 0.1;
let MAX_DAMAGE_VALUE = 0.3;

let power = (unit, land_factor) => {
	let value = #to_float(unit.morale + 1) / 7.0;
	if (unit.is_land) {
		value = value * land_factor;
	}
	return value;
};

let smaller = (a, b) => {
	if (a < b) {
		return a;
	}
	return b;
};

// Each side plays the fight at its own pace, and the master's despawn of a
// unit the fight killed may reach a side before its own animations end: the
// steps left then pass over the gone unit and still hit the other one.
let hit = (game, id, damage) => {
	return () => {
		if (!game.um.has_unit(id)) {
			return;
		}
		let unit = game.um.get_unit(id);
		let health = unit.health - damage;
		if (health < 0.0) {
			health = 0.0;
		}
		unit.health = health;
	};
};

// Only the master despawns; every side keeps what it needs to undo it.
let die = (game, backup, side, id) => {
	return () => {
		if (!game.um.has_unit(id)) {
			return;
		}
		let unit = game.um.get_unit(id);
		backup[side] = objects.unit_record(unit);
		if (game.is_master()) {
			game.event('despawn_unit', { unit: unit });
		}
	};
};

// Back as it was before the fight, unless the rollback of its own despawn
// brought it back already.
let revive = (game, record, health, movement) => {
	if (game.um.has_unit(record.id)) {
		let alive = game.um.get_unit(record.id);
		alive.health = health;
		alive.movement = movement;
		return;
	}
	record.health = health;
	record.movement = movement;
	objects.respawn(game, record);
};

return {
	validate: (e) => {
		let attacker = live(e.game, e.data.attacker);
		let defender = live(e.game, e.data.defender);
		if (!#is_defined(attacker)) {
			return 'Invalid attacker';
		}
		if (!#is_defined(defender)) {
			return 'Invalid defender';
		}
		if (attacker.owner != e.caller) {
			return 'Unit can only be ordered to attack by it\'s owner';
		}
		let src = attacker.get_tile();
		let dst = defender.get_tile();
		if (same_tile(src, dst)) {
			return 'Attacker tile is same as defender tile';
		}
		if (src.is_locked()) {
			return 'Attacker tile is locked';
		}
		if (dst.is_locked()) {
			return 'Defender tile is locked';
		}
		if (attacker.is_immovable) {
			return 'Attacker is immovable';
		}
		if (attacker.movement <= 0.0) {
			return 'Attacker is out of moves';
		}
		if (!src.is_adjactent_to(dst)) {
			return 'Defender tile is not adjactent to attacker tile';
		}
		if (attacker.is_land && dst.is_water) {
			return 'Land units can\'t attack water tiles';
		}
		if (attacker.is_water && dst.is_land) {
			return 'Water units can\'t attack land tiles';
		}
		if (attacker.get_def().id == 'SporeLauncher') {
			return 'Artillery units can\'t attack directly';
		}
	},
	resolve: (e) => {
		let attacker = live(e.game, e.data.attacker);
		let defender = live(e.game, e.data.defender);
		let random = e.game.random;
		let a = attacker.health * 1.0;
		let d = defender.health * 1.0;
		let attack = power(attacker, 3.0);
		let defence = power(defender, 2.0);
		let sequence = [];
		// On equal rolls both sides are hit, the second even when the first
		// hit ended the fight.
		while (a > 0.0 && d > 0.0) {
			let attack_roll = random.get_float(0.0, attack);
			let defence_roll = random.get_float(0.0, defence);
			if (attack_roll >= defence_roll) {
				let damage = smaller(d, random.get_float(MIN_DAMAGE_VALUE, MAX_DAMAGE_VALUE));
				sequence :+ [true, damage];
				d = d - damage;
			}
			if (defence_roll >= attack_roll) {
				let damage = smaller(a, random.get_float(MIN_DAMAGE_VALUE, MAX_DAMAGE_VALUE));
				sequence :+ [false, damage];
				a = a - damage;
			}
		}
		return { sequence: sequence, attacker_dead: a <= 0.0, defender_dead: d <= 0.0 };
	},
	apply: (e) => {
		let g = e.game;
		let attacker = live(g, e.data.attacker);
		let defender = live(g, e.data.defender);
		let attacker_tile = attacker.get_tile();
		let defender_tile = defender.get_tile();
		let backup = {
			attacker_id: attacker.id,
			defender_id: defender.id,
			attacker_health: attacker.health * 1.0,
			defender_health: defender.health * 1.0,
			attacker_movement: attacker.movement * 1.0
		};
		attacker.movement = 0.0;
		let animations = [];
		for (step of e.resolved.sequence) {
			if (step[0]) {
				animations :+ { id: 'ATTACK_PSI', tile: defender_tile, oncomplete: hit(g, defender.id, step[1]) };
			} else {
				animations :+ { id: 'ATTACK_PSI', tile: attacker_tile, oncomplete: hit(g, attacker.id, step[1]) };
			}
		}
		if (e.resolved.attacker_dead) {
			animations :+ { id: 'DEATH_PSI', tile: attacker_tile, oncomplete: die(g, backup, 'attacker', attacker.id) };
		}
		if (e.resolved.defender_dead) {
			animations :+ { id: 'DEATH_PSI', tile: defender_tile, oncomplete: die(g, backup, 'defender', defender.id) };
		}
		// By assignment: the completions fill in this very backup.
		let applied = {};
		applied.backup = backup;
		applied.animations_id = g.am.show_animations(animations);
		return applied;
	},
	rollback: (e) => {
		let g = e.game;
		let backup = e.applied.backup;
		if (#is_defined(e.applied.animations_id)) {
			g.am.stop_animations(e.applied.animations_id);
		}
		// By id: a unit the fight killed leaves its objects empty.
		let um = g.um;
		let attacker_id = backup.attacker_id;
		let defender_id = backup.defender_id;
		if (#is_defined(backup.attacker)) {
			revive(g, backup.attacker, backup.attacker_health, backup.attacker_movement);
		} else if (um.has_unit(attacker_id)) {
			let attacker = um.get_unit(attacker_id);
			attacker.movement = backup.attacker_movement;
			attacker.health = backup.attacker_health;
		}
		if (#is_defined(backup.defender)) {
			revive(g, backup.defender, backup.defender_health, backup.defender.movement);
		} else if (um.has_unit(defender_id)) {
			let defender = um.get_unit(defender_id);
			defender.health = backup.defender_health;
		}
	}
};
