// The default game's modules set up on the game as the game entry sets them
// up, with the game's event handlers. Options, read when the game configures
// itself:
// - t.world: the world script to run ("default", "test"), none when undefined;
// - t.yields: when defined, tiles yield what it holds under "x y" (nothing
//   for other tiles) in place of the tile-yield rule;
// - t.create_world: a function of the game run as the world script instead.
// The event "test_change" changes what the tests set up outside the rules:
// base values (`values`), a base's production and facility, unit values
// (`unit_values`).
let resources = #include(t.data + '/resources');
let units = #include(t.data + '/units');
let bases = #include(t.data + '/game/bases');
let events = #include(t.scripts + '/events');
events(game);

game.register_event('test_change', {
	validate: (e) => {},
	apply: (e) => {
		let base = e.data.base;
		if (#is_defined(e.data.values)) {
			for (key in e.data.values) {
				base.set(key, e.data.values[key]);
			}
		}
		if (#is_defined(e.data.facility)) {
			base.add_facility(e.data.facility);
		}
		if (#is_defined(e.data.production)) {
			base.set_production(e.data.production);
		}
		if (#is_defined(e.data.unit_values)) {
			for (key in e.data.unit_values) {
				e.data.unit[key] = e.data.unit_values[key];
			}
		}
	},
	rollback: (e) => {}
});

// Gives the player the starting production choices.
let choices = #include(t.data + '/game/choices');
t.add_choices = (game, player) => {
	for (choice of choices) {
		game.event('add_production_choice', { player: player, id: choice[0], data: choice[1] });
	}
};

t.key = (tile) => {
	return #to_string(tile.x) + ' ' + #to_string(tile.y);
};

game.on('configure', (e) => {
	let g = e.game;
	bases(g);
	let um = g.get_um();
	um.on('unit_spawn', (e) => {});
	um.on('unit_despawn', (e) => {});
	units.configure(g);
	if (#is_defined(t.yields)) {
		g.get_tm().on('get_tile_resources', (e) => {
			let key = t.key(e.tile);
			let yields = t.yields[key];
			if (#is_defined(yields)) {
				return yields;
			}
			return { NUTRIENTS: 0, MINERALS: 0, ENERGY: 0 };
		});
	} else {
		resources.configure(g);
	}
	resources.define(g);
	units.define(g);
	if (#is_defined(t.world)) {
		g.on('create_world', (e) => {
			let world = #include(t.data + '/game/world/' + t.world);
			world(e.game);
		});
	} else if (#is_defined(t.create_world)) {
		g.on('create_world', (e) => {
			t.create_world(e.game);
		});
	}
});
