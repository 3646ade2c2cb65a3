// A small multiplayer game for the loopback game test, loaded by the host
// and by every client: the host defines one unit kind and spawns one unit for
// each seated player at the start; "move_unit" moves a unit one tile east and
// is refused for a unit of another seat; "complete_turn" ends the caller's
// turn, and once every player has ended it the host advances the turn with
// "advance_turn"; "define_facilities" defines as many facilities as its data
// counts, as a mod would; "define_kit", "undefine_kit" and "redefine_kit"
// define, undefine and define again a mod's facilities, units and pops,
// and "equip" gives a base two of those facilities and a pop;
// "define_relics", "use_relics" and "drop_relics" define, use and let go of
// forms the world keeps using, and "produce" sets a base's production;
// "define_tower" and "found_base" give the host's player (or
// the seat given) a base with a facility (and every player a choice and some energy), and
// "hold" switches a base's production, and "settle" gives a base a pop that
// works a tile, with custom values on both, when the test asks for them. What the
// test looks at is noted in t.log.
t.log = [];
let note = (text) => {
	t.log :+ text;
};
let accept = (e) => {};
let nothing = (e) => {};
let sprite = { type: 'sprite', file: 'units.pcx', x: 2, y: 233, w: 100, h: 75, cx: 53, cy: 284 };

game.on('configure', (e) => {
	let g = e.game;
	g.register_event('define', { validate: accept, rollback: nothing, apply: (e) => {
		let g = e.game;
		g.um.define_moraleset('NATIVE', [ { name: 'Hatchling' }, { name: 'Larval Mass' }, { name: 'Pre-Boil' },
			{ name: 'Boil' }, { name: 'Mature Boil' }, { name: 'Great Boil' }, { name: 'Demon Boil' } ]);
		g.um.define_unit('WORM', { name: 'Mind Worms', morale: 'NATIVE', type: 'static', movement_type: 'land',
			movement_per_turn: 1, cost: 30, render: sprite });
	} });
	g.register_event('spawn_units', { validate: accept, rollback: nothing, apply: (e) => {
		let g = e.game;
		let x = 2;
		for (player of g.get_players()) {
			g.um.spawn_unit({ def: 'WORM', owner: player, tile: g.tm.get_tile(x, 2), morale: 1, health: 1.0 });
			x = x + 4;
		}
	} });
	g.register_event('define_tower', { validate: accept, rollback: nothing, apply: (e) => {
		e.game.bm.define_facility('TOWER', { name: 'Tower', description: 'Sees far', intent: 'build', cost: 10,
			render: { type: 'sprite', file: 'units.pcx', x: 0, y: 0, w: 10, h: 10 } });
	} });
	g.register_event('define_facilities', { validate: accept, rollback: nothing, apply: (e) => {
		let i = 0;
		while (i < e.data.count) {
			let id = #to_string(i);
			e.game.bm.define_facility('F' + id, { name: 'Facility ' + id, description: 'Kept', intent: 'build',
				cost: i + 1, render: { type: 'sprite', file: 'units.pcx', x: 0, y: 0, w: 10, h: 10 } });
			for (seated of e.game.get_players()) {
				seated.add_production_choice('F' + id, { type: 'facility', id: 'F' + id });
			}
			i++;
		}
	} });
	// A mod's kit: one event defines three facilities, two morale sets, two
	// unit kinds and two pops; a later one undefines the first unit kind and
	// its set, a facility, a pop and the second of each kind, and a third
	// defines those again, otherwise.
	let kit_render = { type: 'sprite', file: 'units.pcx', x: 0, y: 0, w: 10, h: 10 };
	let kit_pop = (name) => {
		return { name: name, renders_human: [ { type: 'sprite', file: 'pops.pcx', x: 1, y: 2, w: 38, h: 48 } ],
			renders_progenitor: [ { type: 'sprite', file: 'alien.pcx', x: 0, y: 0, w: 0, h: 10 } ] };
	};
	let kit_unit = (g, id, morale, cost) => {
		g.um.define_unit(id, { name: id, morale: morale, type: 'static', movement_type: 'land',
			movement_per_turn: 1, cost: cost, render: sprite });
	};
	g.register_event('define_kit', { validate: accept, rollback: nothing, apply: (e) => {
		let g = e.game;
		for (id of [ 'KIT_A', 'KIT_B', 'KIT_C' ]) {
			g.bm.define_facility(id, { name: id, description: 'First', intent: 'build', cost: 5, render: kit_render });
		}
		for (id of [ 'KIT_M1', 'KIT_M2' ]) {
			g.um.define_moraleset(id, [ { name: 'a' }, { name: 'b' }, { name: 'c' }, { name: 'd' }, { name: 'e' },
				{ name: 'f' }, { name: 'g' } ]);
		}
		kit_unit(g, 'KIT_U1', 'KIT_M1', 5);
		kit_unit(g, 'KIT_U2', 'KIT_M2', 5);
		g.bm.define_pop('KIT_P1', kit_pop('First'));
		g.bm.define_pop('KIT_P2', kit_pop('First'));
	} });
	g.register_event('equip', { validate: accept, rollback: nothing, apply: (e) => {
		e.data.base.add_facility('KIT_B');
		e.data.base.add_facility('KIT_C');
		e.data.base.create_pop({ type: 'KIT_P1' });
	} });
	g.register_event('undefine_kit', { validate: accept, rollback: nothing, apply: (e) => {
		let g = e.game;
		g.bm.undefine_facility('KIT_B');
		g.bm.undefine_facility('KIT_C');
		g.um.undefine_unit('KIT_U1');
		g.um.undefine_unit('KIT_U2');
		g.um.undefine_moraleset('KIT_M1');
		g.bm.undefine_pop('KIT_P1');
		g.bm.undefine_pop('KIT_P2');
	} });
	g.register_event('redefine_kit', { validate: accept, rollback: nothing, apply: (e) => {
		let g = e.game;
		g.bm.define_facility('KIT_C', { name: 'KIT_C', description: 'Second', intent: 'build', cost: 50,
			render: kit_render });
		kit_unit(g, 'KIT_U2', 'KIT_M2', 50);
		g.bm.define_pop('KIT_P2', kit_pop('Second'));
	} });
	// Forms a mod lets go of while the world uses them: a facility, a pop,
	// a morale set and a unit kind, defined with the text and cost given;
	// a base takes the facility and a pop, the host's player a unit, and
	// every player a choice of the facility and one of the unit kind; then
	// all four are undefined.
	g.register_event('define_relics', { validate: accept, rollback: nothing, apply: (e) => {
		let g = e.game;
		let text = e.data.text;
		g.bm.define_facility('RELIC_F', { name: 'RELIC_F', description: text, intent: 'build', cost: e.data.cost,
			render: kit_render });
		g.bm.define_pop('RELIC_P', kit_pop(text));
		g.um.define_moraleset('RELIC_M', [ { name: text }, { name: 'b' }, { name: 'c' }, { name: 'd' }, { name: 'e' },
			{ name: 'f' }, { name: 'g' } ]);
		kit_unit(g, 'RELIC_U', 'RELIC_M', e.data.cost);
	} });
	g.register_event('use_relics', { validate: accept, rollback: nothing, apply: (e) => {
		let g = e.game;
		e.data.base.add_facility('RELIC_F');
		e.data.base.create_pop({ type: 'RELIC_P' });
		for (seated of g.get_players()) {
			if (seated.id == 0) {
				g.um.spawn_unit({ def: 'RELIC_U', owner: seated, tile: g.tm.get_tile(14, 2), morale: 1, health: 1.0 });
			}
			seated.add_production_choice('BUILD_RELIC', { type: 'facility', id: 'RELIC_F' });
			seated.add_production_choice('TRAIN_RELIC', { type: 'unit', id: 'RELIC_U' });
		}
	} });
	g.register_event('drop_relics', { validate: accept, rollback: nothing, apply: (e) => {
		let g = e.game;
		g.bm.undefine_facility('RELIC_F');
		g.bm.undefine_pop('RELIC_P');
		g.um.undefine_unit('RELIC_U');
		g.um.undefine_moraleset('RELIC_M');
	} });
	g.register_event('produce', { validate: accept, rollback: nothing, apply: (e) => {
		e.data.base.set_production(e.data.id);
	} });
	g.register_event('found_base', { validate: accept, rollback: nothing, apply: (e) => {
		let g = e.game;
		let seat = 0;
		if (#is_defined(e.data.seat)) {
			seat = e.data.seat;
		}
		let player = null;
		for (seated of g.get_players()) {
			if (seated.id == seat) {
				player = seated;
			}
		}
		player.add_production_choice('STOCK', { type: 'custom', name: 'Stock', hint: 'Keep it',
			render: { type: 'sprite', file: 'units.pcx', x: 0, y: 0, w: 10, h: 10 } });
		for (seated of g.get_players()) {
			seated.add_production_choice('HOLD', { type: 'facility', id: 'TOWER' });
			seated.add_value('ENERGY', 10.5);
		}
		g.bm.spawn_base(player, g.tm.get_tile(10, 6), { facilities: ['TOWER'], production: 'STOCK' });
	} });
	g.register_event('hold', { validate: accept, rollback: nothing, apply: (e) => {
		e.data.base.set_production('HOLD');
	} });
	g.register_event('settle', { validate: accept, rollback: nothing, apply: (e) => {
		let g = e.game;
		let base = e.data.base;
		g.bm.define_pop('WORKER', { name: 'Worker', renders_human: [ { type: 'sprite', file: 'pops.pcx', x: 1,
			y: 2, w: 38, h: 48 } ], renders_progenitor: [ { type: 'sprite', file: 'alien.pcx', x: 0, y: 0, w: 0,
			h: 10 } ], tile_worker: true });
		let tile = g.tm.get_tile(12, 6);
		let pop = base.create_pop({ type: 'WORKER' });
		pop.set('worked_tile', tile);
		pop.set('mood', 'calm');
		tile.set('working_pop', pop);
		base.add_worked_tile(tile);
		base.set('accumulated_nutrients', 7);
		base.set('home', base);
		base.set('gone', 1);
		base.unset('gone');
	} });
	g.register_event('move_unit', {
		validate: (e) => {
			let unit = e.game.um.get_unit(e.data.unit);
			if (unit.owner != e.caller) {
				return 'Not your unit';
			}
		},
		apply: (e) => {
			let unit = e.game.um.get_unit(e.data.unit);
			let tile = unit.get_tile();
			unit.move_to_tile(e.game.tm.get_tile(tile.x + 2, tile.y), () => {
				note('moved ' + #to_string(unit.id));
			});
		},
		rollback: nothing,
	});
	g.register_event('complete_turn', { validate: accept, rollback: nothing, apply: (e) => {
		let g = e.game;
		g.complete_turn(e.caller);
		if (g.is_master()) {
			let done = true;
			for (player of g.get_players()) {
				if (!g.is_turn_complete(player.id)) {
					done = false;
				}
			}
			if (done) {
				g.event('advance_turn', { turn_id: g.get_turn() + 1 });
			}
		}
	} });
	g.register_event('advance_turn', { validate: accept, rollback: nothing, apply: (e) => {
		e.game.advance_turn(e.data.turn_id);
	} });
});

game.on('start', (e) => {
	note('start');
	if (e.game.is_master()) {
		e.game.event('define', {});
		e.game.event('spawn_units', {});
	}
});

game.on('turn', (e) => {
	note('turn ' + #to_string(e.year));
});
