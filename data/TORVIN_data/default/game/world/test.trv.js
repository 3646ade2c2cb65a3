// A map filled with random units and bases, for trying things out. Every
// number comes from the game's generator in a fixed order, so a seed always
// gives the same world.
let POP_TYPES = ['WORKER', 'TALENT', 'DOCTOR', 'LIBRARIAN'];
let production_choices = #include('../choices');

return (game) => {
	let random = game.random;
	let add_pop = (base) => {
		let type = random.get_int(0, 3);
		game.event('add_base_pop', { base: base, type: POP_TYPES[type] });
	};

	let um = game.get_um();
	um.on('unit_spawn', (e) => {});
	um.on('unit_despawn', (e) => {});
	let bm = game.get_bm();
	bm.on('base_spawn', (e) => {
		let pops = random.get_int(1, 7);
		for (let i = 0; i < pops; i++) {
			add_pop(e.base);
		}
	});
	game.on('turn', (e) => {
		for (base of bm.get_bases()) {
			add_pop(base);
		}
	});

	let players = game.get_players();
	// The choices a base is spawned with must exist.
	for (player of players) {
		for (choice of production_choices) {
			game.event('add_production_choice', { player: player, id: choice[0], data: choice[1] });
		}
	}
	let tm = game.get_tm();
	let width = tm.get_map_width();
	let height = tm.get_map_height();
	let units = 0;
	let bases = 0;
	// "x y" of the tiles given a base here.
	let based = {};
	let key = (tile) => {
		return #to_string(tile.x) + ' ' + #to_string(tile.y);
	};

	let spawn_unit = (type, owner, tile, morale, health) => {
		game.event('spawn_unit', { type: type, owner: owner, tile: tile, morale: morale, health: health });
		units++;
	};
	let spawn_native = (type, owner, tile) => {
		let morale = random.get_int(0, 6);
		spawn_unit(type, owner, tile, morale, random.get_float(0.1, 1.0));
	};
	let place_unit = (owner, tile) => {
		if (tile.is_land) {
			if (random.get_int(0, 4) != 0) {
				spawn_native('MindWorms', owner, tile);
			} else if (tile.features.xenofungus && random.get_int(0, 3) == 0) {
				// A tower grows stronger with the fungus around it.
				let morale = 1;
				for (neighbour of tile.get_surrounding_tiles()) {
					if (morale >= 6) {
						break;
					}
					if (neighbour.features.xenofungus) {
						morale++;
					}
				}
				spawn_unit('FungalTower', owner, tile, morale, random.get_float(0.1, 1.0));
			} else {
				spawn_native('SporeLauncher', owner, tile);
			}
		} else if (random.get_int(0, 3) == 0) {
			spawn_native('SeaLurk', owner, tile);
		}
	};

	for (let y = 0; y < height; y++) {
		for (let x = y % 2; x < width; x += 2) {
			let tile = tm.get_tile(x, y);
			let index = random.get_int(0, #sizeof(players) - 1);
			let owner = players[index];
			if (random.get_int(0, 6) == 0) {
				let count = random.get_int(1, 2);
				for (let i = 0; i < count; i++) {
					place_unit(owner, tile);
				}
			}
			if (random.get_int(0, 5) == 0) {
				let crowded = false;
				for (neighbour of tile.get_surrounding_tiles()) {
					let near = key(neighbour);
					if (#is_defined(based[near])) {
						crowded = true;
						break;
					}
				}
				if (!crowded) {
					game.event('spawn_base', { owner: owner, tile: tile });
					let here = key(tile);
					based[here] = true;
					bases++;
				}
			}
		}
	}
	game.message('Total units spawned: ' + #to_string(units));
	game.message('Total bases spawned: ' + #to_string(bases));
};
