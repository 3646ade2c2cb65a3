// The economy of the default game: what a base takes in and consumes, which
// tiles its people may work, how it grows or starves and what it produces at
// each turn start, and the energy its player earns from it.
let pops = #include('pops');
let facilities = #include('facilities');

let RESOURCES = ['NUTRIENTS', 'MINERALS', 'ENERGY'];

// Modifiers of find_best_or_worst_tiles.
let BEST = 1;
let WORST = -1;

// Nutrients per size step a base needs to grow; bigger maps grow slower. Set
// anew at each game's start.
let map_growth_base = 10;

// A base value that was never stored counts as 0.
let stored = (base, key) => {
	let value = base.get(key);
	if (#is_defined(value)) {
		return value;
	}
	return 0;
};

// What the tile yields to the base's owner; a base whose seat was left is
// valued as its own player would value it.
let yields_for = (base, tile) => {
	let owner = base.get_owner();
	if (#is_defined(owner)) {
		return tile.get_resources(owner);
	}
	return tile.get_resources();
};

let get_intake = (base) => {
	let intake = { NUTRIENTS: 0, MINERALS: 0, ENERGY: 0 };
	let tiles = [base.get_tile()];
	for (tile of base.get_worked_tiles()) {
		tiles :+ tile;
	}
	for (tile of tiles) {
		let yields = yields_for(base, tile);
		for (key of RESOURCES) {
			intake[key] = intake[key] + yields[key];
		}
	}
	return intake;
};

let get_consumption = (base) => {
	return { NUTRIENTS: 2 * base.get_size(), MINERALS: 0, ENERGY: 0 };
};

// The two rings around the base tile, nearest first; a tile is listed once,
// so a small or wrapped map may give fewer than 20.
let get_workable_tiles = (base) => {
	let center = base.get_tile();
	let n = center.get_N();
	let ne = center.get_NE();
	let e = center.get_E();
	let se = center.get_SE();
	let s = center.get_S();
	let sw = center.get_SW();
	let w = center.get_W();
	let nw = center.get_NW();
	let candidates = [
		n, ne, e, se, s, sw, w, nw,
		n.get_NW(), n.get_NE(), ne.get_NE(), e.get_NE(), e.get_SE(), se.get_SE(),
		s.get_SE(), s.get_SW(), sw.get_SW(), w.get_SW(), w.get_NW(), nw.get_NW()
	];
	let seen = {};
	seen[#to_string(center.x) + ' ' + #to_string(center.y)] = true;
	let tiles = [];
	for (tile of candidates) {
		let key = #to_string(tile.x) + ' ' + #to_string(tile.y);
		if (!#is_defined(seen[key])) {
			seen[key] = true;
			tiles :+ tile;
		}
	}
	return tiles;
};

let get_nutrients_needed = (base) => {
	return map_growth_base * (base.get_size() + 1);
};

let get_pending_growth = (base) => {
	return base.get_intake().NUTRIENTS - base.get_consumption().NUTRIENTS;
};

let get_pending_production = (base) => {
	return base.get_intake().MINERALS - base.get_consumption().MINERALS;
};

// Fixed shares until social engineering exists; economy takes what the
// rounding of the other two leaves, so the three add up to the total.
let get_energy_allocation = (base) => {
	let total = base.get_intake().ENERGY - base.get_consumption().ENERGY;
	let labs = #round(#to_float(total) * 0.4);
	let psych = #round(#to_float(total) * 0.2);
	return {
		labs: { allocation: 0.4, value: labs, bonus: 0 },
		psych: { allocation: 0.2, value: psych, bonus: 0 },
		economy: { allocation: 1.0 - 0.4 - 0.2, value: total - labs - psych, bonus: 0 }
	};
};

// Growth spends the nutrients it needed.
let reset_nutrients = (game, base) => {
	let nutrients = stored(base, 'accumulated_nutrients') - get_nutrients_needed(base);
	if (nutrients < 0) {
		nutrients = 0;
	}
	base.set('accumulated_nutrients', nutrients);
};

let get_tile_score = (base, tile) => {
	let yields = yields_for(base, tile);
	return yields.NUTRIENTS * 3 + yields.MINERALS * 2 + yields.ENERGY;
};

// The `count` best tiles (modifier 1) or worst (modifier -1), best first; of
// equal ones the earlier in the list wins.
let find_best_or_worst_tiles = (base, tiles, count, modifier) => {
	let scores = [];
	let picked = [];
	for (tile of tiles) {
		scores :+ get_tile_score(base, tile) * modifier;
		picked :+ false;
	}
	let result = [];
	while (#sizeof(result) < count) {
		let best = -1;
		for (i in tiles) {
			if (!picked[i] && (best == -1 || scores[i] > scores[best])) {
				best = i;
			}
		}
		if (best == -1) {
			break;
		}
		picked[best] = true;
		// Appended through a variable: a subscript would stay a reference
		// into `tiles`, which an event's data cannot carry to other players.
		let tile = tiles[best];
		result :+ tile;
	}
	return result;
};

// Takes the pop off the tile it works, if any; the new type, when given, is
// what it becomes then.
let pop_unwork_tile = (base, pop, new_type) => {
	if (!pop.has('worked_tile')) {
		return;
	}
	let tile = pop.get('worked_tile');
	tile.unset('working_pop');
	pop.unset('worked_tile');
	base.remove_worked_tile(tile);
	if (#is_defined(new_type)) {
		pop.set_type(new_type);
	}
};

let pop_work_tile = (base, pop, tile) => {
	pop_unwork_tile(base, pop);
	pop.set_type('WORKER');
	pop.set('worked_tile', tile);
	tile.set('working_pop', pop);
	base.add_worked_tile(tile);
};

// Worked tiles in map order (row, then column), so that the same state picks
// the same tile on every run.
let in_map_order = (tiles) => {
	let sorted = [];
	for (tile of tiles) {
		sorted :+ tile;
		let at = #sizeof(sorted) - 1;
		while (at > 0 && (sorted[at - 1].y > tile.y || (sorted[at - 1].y == tile.y && sorted[at - 1].x > tile.x))) {
			sorted[at] = sorted[at - 1];
			at--;
		}
		sorted[at] = tile;
	}
	return sorted;
};

// A base's turn is the master's to reckon, and what it changes goes to every
// side as events: `change` collects the base's new stored values, a facility
// it built and the production that follows ("advance_base"), `after` the
// events of pops and units that come after that one.

// A starving base loses an idle pop first, else the one on its worst tile. A
// growing base puts its new pop on its best free tile, or makes a doctor of it
// when every tile is worked. The pop's event then spends the nutrients.
let grow = (game, base, change, after) => {
	let nutrients = stored(base, 'accumulated_nutrients') + get_pending_growth(base);
	if (nutrients < 0) {
		let victim = undefined;
		for (pop of base.get_pops()) {
			if (!pop.has('worked_tile')) {
				victim = pop;
				break;
			}
		}
		if (!#is_defined(victim)) {
			let worst = find_best_or_worst_tiles(base, in_map_order(base.get_worked_tiles()), 1, WORST);
			if (#sizeof(worst) > 0) {
				victim = worst[0].get('working_pop');
			}
		}
		if (#is_defined(victim)) {
			after :+ ['remove_base_pop', { base: base, pop: victim }];
		}
		return;
	}
	change.values.accumulated_nutrients = nutrients;
	if (base.get_size() == 0 || nutrients >= get_nutrients_needed(base)) {
		let best = find_best_or_worst_tiles(base, base.get_unworked_tiles(), 1, BEST);
		if (#sizeof(best) > 0) {
			after :+ ['add_base_pop', { base: base, type: 'WORKER', worked_tile: best[0] }];
		} else {
			after :+ ['add_base_pop', { base: base, type: 'DOCTOR' }];
		}
	}
};

// Advances the base's production; returns the energy that stockpiling gave.
let produce = (game, base, change, after) => {
	let minerals = get_pending_production(base);
	let total = stored(base, 'accumulated_minerals') + minerals;
	if (total < 0) {
		// Units are never disbanded for want of minerals.
		change.values.accumulated_minerals = 0;
		return 0;
	}
	let energy = 0;
	let production = base.get_production();
	if (#is_defined(production)) {
		if (production.type == 'custom') {
			if (production.id == 'STOCKPILE_ENERGY') {
				total = 0;
				energy = minerals / 2;
			}
		} else if (production.type == 'facility') {
			if (base.has_facility(production.facility_id)) {
				// Built meanwhile another way: what was stored is lost.
				change.production = 'STOCKPILE_ENERGY';
				total = 0;
			} else if (total >= production.cost) {
				change.facility = production.facility_id;
				change.production = 'STOCKPILE_ENERGY';
				total -= production.cost;
			}
		} else if (production.type == 'unit') {
			if (total >= production.cost) {
				after :+ ['spawn_unit', {
					owner: base.get_owner(),
					tile: base.get_tile(),
					type: production.unit_id,
					health: 1.0,
					morale: 1
				}];
				total -= production.cost;
			}
		}
	}
	change.values.accumulated_minerals = total;
	return energy;
};

// Every base of every player grows, earns and produces; each player is paid
// the turn's energy. The first turn only starts the bases off.
let turn = (game, year) => {
	for (player of game.get_players()) {
		let energy = 0;
		for (base of player.get_bases()) {
			let change = { values: {} };
			let after = [];
			grow(game, base, change, after);
			energy += get_energy_allocation(base).economy.value;
			if (year > 2101) {
				energy += produce(game, base, change, after);
			} else {
				change.values.accumulated_minerals = 0;
			}
			game.event('advance_base', {
				base: base,
				values: change.values,
				facility: change.facility,
				production: change.production
			});
			for (event of after) {
				game.event(event[0], event[1]);
			}
		}
		game.event('add_player_value', { player: player, key: 'ENERGY', value: energy });
	}
};

let start = (game) => {
	let tm = game.get_tm();
	let tiles = tm.get_map_width() * tm.get_map_height();
	if (tiles > 5500) {
		map_growth_base = 15;
	} else if (tiles > 4000) {
		map_growth_base = 14;
	} else if (tiles > 3000) {
		map_growth_base = 13;
	} else if (tiles > 1800) {
		map_growth_base = 12;
	} else if (tiles > 1000) {
		map_growth_base = 11;
	} else {
		map_growth_base = 10;
	}
	game.set('map_growth_base', map_growth_base);
	game.set('f_base_get_pending_growth', get_pending_growth);
	game.set('f_base_get_energy_allocation', get_energy_allocation);
	game.set('f_base_reset_nutrients', reset_nutrients);
	game.set('f_base_pop_work_tile', pop_work_tile);
	game.set('f_base_pop_unwork_tile', pop_unwork_tile);
	game.set('f_base_find_best_or_worst_tiles', find_best_or_worst_tiles);
	game.on('turn', (e) => {
		turn(game, e.year);
	});
};

return (game) => {
	let bm = game.get_bm();
	bm.on('get_base_intake', (e) => {
		return get_intake(e.base);
	});
	bm.on('get_base_consumption', (e) => {
		return get_consumption(e.base);
	});
	bm.on('get_base_workable_tiles', (e) => {
		return get_workable_tiles(e.base);
	});
	pops.define(game);
	facilities.define(game);
	game.on('start', (e) => {
		start(e.game);
	});
};
