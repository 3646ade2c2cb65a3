// The default game on one side of the loopback soak test, set up as the
// application sets it up for a game (the game entry's "configure_game"), and
// a player's round of moves: t.act(seed) makes this side's own player order
// its units, bases and pops with choices drawn from the seed (never from the
// game's generator, which the world owns), and returns how many events it
// asked for. Running it again after the game was reset sets up anew.
if (!#is_defined(t.torvin_handlers)) {
	t.torvin_handlers = {};
	let torvin = {};
	torvin.game = game;
	torvin.config = {};
	torvin.on = (name, handler) => {
		t.torvin_handlers[name] = handler;
	};
	torvin.ui = {
		error: (text, on_close) => {
			on_close();
		}
	};
	torvin.exit = () => {};
	torvin.reset = () => {};
	#include('TORVIN_data/default/game/game')(torvin);
}
t.torvin_handlers.configure_game({ game: game });

let lcg = { n: 1 };
let pick = (count) => {
	lcg.n = (lcg.n * 1103515245 + 12345) % 2147483647;
	return (lcg.n / 65536) % count;
};

// Every unit on the map, in map order.
let units = (g) => {
	let tm = g.get_tm();
	let found = [];
	let y = 0;
	while (y < tm.get_map_height()) {
		let x = y % 2;
		while (x < tm.get_map_width()) {
			for (unit of tm.get_tile(x, y).get_units()) {
				found :+ unit;
			}
			x = x + 2;
		}
		y++;
	}
	return found;
};

let fits = (unit, tile) => {
	return (unit.is_land && tile.is_land) || (unit.is_water && tile.is_water);
};

// A unit attacks a foreign unit beside it, else goes to a neighbouring tile:
// most often the one nearest to a foreign unit, so that fights come.
let order_unit = (g, me, unit, others) => {
	if (unit.is_immovable || unit.movement <= 0.0) {
		return 0;
	}
	let tm = g.get_tm();
	let here = unit.get_tile();
	let free = [];
	for (tile of here.get_surrounding_tiles()) {
		let foreign = undefined;
		for (other of tile.get_units()) {
			if (other.owner != me) {
				foreign = other;
			}
		}
		if (#is_defined(foreign)) {
			if (fits(unit, tile) && unit.get_def().id != 'SporeLauncher') {
				g.event('attack_unit', { attacker: unit, defender: foreign });
				return 1;
			}
		} else if (fits(unit, tile)) {
			free :+ tile;
		}
	}
	if (#sizeof(free) == 0) {
		return 0;
	}
	let to = free[pick(#sizeof(free))];
	if (pick(3) != 0) {
		let best = -1;
		for (tile of free) {
			for (other of others) {
				let distance = tm.get_distance(tile, other.get_tile());
				if (best == -1 || distance < best) {
					best = distance;
					to = tile;
				}
			}
		}
	}
	g.event('move_unit', { unit: unit, tile: to });
	return 1;
};

// A base may change what it produces, and put an idle pop on a free tile or
// take a working one off its tile.
let order_base = (g, base) => {
	let asked = 0;
	if (pick(3) == 0) {
		let choices = base.get_production_choices();
		if (#sizeof(choices) > 0) {
			g.event('set_base_production', { base: base, id: choices[pick(#sizeof(choices))].id });
			asked++;
		}
	}
	let idle = undefined;
	for (pop of base.get_pops()) {
		if (!pop.has('worked_tile')) {
			idle = pop;
		}
	}
	let free = [];
	for (tile of base.get_workable_tiles()) {
		if (!tile.has('working_pop')) {
			free :+ tile;
		}
	}
	let worked = base.get_worked_tiles();
	if (pick(2) == 0 && #is_defined(idle) && #sizeof(free) > 0) {
		g.event('work_base_tile', { base: base, pop: idle, tile: free[pick(#sizeof(free))] });
		asked++;
	} else if (#sizeof(worked) > 0 && pick(2) == 0) {
		g.event('unwork_base_tile', { base: base, tile: worked[pick(#sizeof(worked))] });
		asked++;
	}
	return asked;
};

t.act = (seed) => {
	lcg.n = seed;
	let g = game;
	let me = g.get_player().id;
	let all = units(g);
	let mine = [];
	let others = [];
	for (unit of all) {
		if (unit.owner == me) {
			mine :+ unit;
		} else {
			others :+ unit;
		}
	}
	let asked = 0;
	for (unit of mine) {
		asked = asked + order_unit(g, me, unit, others);
	}
	for (base of g.get_player().get_bases()) {
		asked = asked + order_base(g, base);
	}
	if (pick(3) == 0) {
		g.event('chat_message', { text: 'turn ' + #to_string(g.get_turn()) + ' from ' + #to_string(me) });
		asked++;
	}
	// Now and then a line this side refuses itself.
	if (pick(5) == 0) {
		g.event('chat_message', { text: '' });
		asked++;
	}
	return asked;
};

t.end_turn = () => {
	game.event('complete_turn', {});
};

// A unit of another seat, for an order the host must refuse.
t.foreign_unit = () => {
	let me = game.get_player().id;
	for (unit of units(game)) {
		if (unit.owner != me) {
			return unit.id;
		}
	}
	return 0;
};
