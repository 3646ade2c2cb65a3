// A small single-player game for the headless game test: one resource, one
// morale set, one unit kind and one pop kind; at the start a unit is spawned
// on (2, 2) and a base with a production choice on (6, 4); the event
// "move_unit" moves the unit one tile east, and "complete_turn" ends the
// turn of a slot and starts the next one. What the test looks at is noted in
// t.log, one text per step.
t.log = [];
let note = (text) => {
	t.log :+ text;
};
let accept = (e) => {};
let step = (apply) => {
	return { validate: accept, apply: apply, rollback: (e) => {} };
};
let sprite = { type: 'sprite', file: 'units.pcx', x: 2, y: 233, w: 100, h: 75, cx: 53, cy: 284 };

game.on('initialize', (e) => {
	note('initialize');
});

game.on('configure', (e) => {
	let g = e.game;
	note('configure ' + #to_string(#is_defined(g.um)) + ' ' + #to_string(#is_defined(g.am)));
	g.register_event('define', step((e) => {
		let g = e.game;
		g.rm.define('NUTRIENT', { name: 'Nutrients', render: { type: 'sprites', file: 'newicons.pcx',
			coords: [ [ 0, 1, 2, 3 ] ] } });
		g.um.define_moraleset('NATIVE', [ { name: 'Hatchling' }, { name: 'Larval Mass' }, { name: 'Pre-Boil' },
			{ name: 'Boil' }, { name: 'Mature Boil' }, { name: 'Great Boil' }, { name: 'Demon Boil' } ]);
		g.um.define_unit('WORM', { name: 'Mind Worms', morale: 'NATIVE', type: 'static', movement_type: 'land',
			movement_per_turn: 1, cost: 30, render: sprite });
		g.bm.define_pop('WORKER', { name: 'Worker', renders_human: [ { type: 'sprite', file: 'pops.pcx', x: 1,
			y: 2, w: 38, h: 48 } ], renders_progenitor: [ { type: 'sprite', file: 'alien.pcx', x: 0, y: 0, w: 0,
			h: 10 } ], tile_worker: true });
		note('defined');
	}));
	g.register_event('spawn_unit', step((e) => {
		let g = e.game;
		t.unit = g.um.spawn_unit({ def: 'WORM', owner: g.get_player(), tile: g.tm.get_tile(2, 2), morale: 1,
			health: 1.0 });
		note('unit spawned');
	}));
	g.register_event('spawn_base', step((e) => {
		let g = e.game;
		let player = g.get_player();
		player.add_production_choice('psi', { type: 'custom', name: 'Psi Gate',
			render: { type: 'sprite', file: 'facs.pcx', x: 0, y: 0, w: 50, h: 50 } });
		t.base = g.bm.spawn_base(player, g.tm.get_tile(6, 4), { name: 'Alpha', production: 'psi' });
		note('base spawned');
	}));
	g.register_event('move_unit', step((e) => {
		t.unit.move_to_tile(e.game.tm.get_tile(4, 2), () => {
			note('unit moved');
		});
	}));
	g.register_event('complete_turn', step((e) => {
		e.game.complete_turn(e.data.slot);
		e.game.advance_turn(e.game.get_turn() + 1);
	}));
	g.register_event('advance_turn', step((e) => {
		e.game.advance_turn(e.data.turn_id);
	}));
	g.um.on('unit_turn', (e) => {
		note('unit_turn ' + #to_string(e.unit.id));
	});
	g.bm.on('base_turn', (e) => {
		note('base_turn ' + e.base.name);
	});
});

game.on('create_world', (e) => {
	note('create_world');
});

game.on('start', (e) => {
	note('start');
	e.game.event('define', {});
	e.game.event('spawn_unit', {});
	e.game.event('spawn_base', {});
});

game.on('turn', (e) => {
	note('turn ' + #to_string(e.year));
});
