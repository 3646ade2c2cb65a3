// The game side of the default scripts: factions for every game state, the
// game events, and the setup each game runs when it configures itself.
return (torvin) => {
	let factions = #include('../factions');
	let resources = #include('../resources');
	let units = #include('../units');
	// Built by assignment: an object literal would store a copy of the module.
	let modules = {};
	modules.bases = #include('bases');

	torvin.on('configure_state', (e) => {
		factions.configure(e.fm);
	});

	let events = #include('events');
	events(torvin.game);
	// The game module forgets the handlers of its events whenever a game
	// ends: every later game registers them again. They go all at once, so
	// the first name tells whether they are there.
	let register_events = (game) => {
		try {
			events(game);
		} catch {
			: (e) => {
				if (e.reason != 'Event already registered: define_resource') {
					throw GameEventsError(e.reason);
				}
			}
		}
	};

	let configure = (game) => {
		for (name in modules) {
			modules[name](game);
		}
		let um = game.get_um();
		um.on('unit_spawn', (e) => {});
		um.on('unit_despawn', (e) => {});
		units.configure(game);
		resources.configure(game);
		resources.define(game);
		units.define(game);

		let worldscript = 'default';
		if (#is_defined(torvin.config.worldscript)) {
			worldscript = torvin.config.worldscript;
		}
		game.on('create_world', (e) => {
			let world = #include('world/' + worldscript);
			world(e.game);
		});

		game.on('error', (e) => {
			torvin.ui.error('Game initialization failed', () => {
				let config = torvin.config;
				if (#is_defined(config.quickstart) || #is_defined(config.host) || #is_defined(config.join)) {
					torvin.exit();
				} else {
					torvin.reset();
				}
			});
		});
	};

	torvin.on('configure_game', (e) => {
		let game = e.game;
		register_events(game);
		game.on('configure', (e) => {
			configure(game);
		});
	});
};
