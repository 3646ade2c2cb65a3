// A stand-in for the game object as the world scripts read it, for tests of
// their tile search: players whose factions are naval or not, a map of the
// given size whose tiles are water where `is_water(x, y)` says so, the
// column difference as the distance between tiles, and a generator that hands
// out the given numbers in turn (then zeros). The events sent are noted as
// texts in `events`, the columns of the bases in `columns` ("0, 15");
// `draws` counts the numbers drawn and `bounds` holds the limits of the
// first two draws.
return (width, height, navals, numbers, is_water) => {
	let game = {
		events: [],
		columns: '',
		draws: 0,
		bounds: []
	};
	let players = [];
	for (naval of navals) {
		players :+ {
			id: #sizeof(players),
			faction: { is_naval: naval },
			get_faction: () => {
				return this.faction;
			}
		};
	}
	let draw = (min, max) => {
		if (game.draws < 2) {
			game.bounds :+ [min, max];
		}
		let value = 0;
		if (game.draws < #sizeof(numbers)) {
			value = numbers[game.draws];
		}
		game.draws = game.draws + 1;
		return value;
	};
	let text = (tile) => {
		return #to_string(tile.x) + ' ' + #to_string(tile.y);
	};
	game.get_players = () => {
		return players;
	};
	game.random = {
		get_int: draw
	};
	game.get_tm = () => {
		return {
			get_map_width: () => {
				return width;
			},
			get_map_height: () => {
				return height;
			},
			get_tile: (x, y) => {
				return { x: x, y: y, is_water: is_water(x, y) };
			},
			get_distance: (a, b) => {
				return #abs(a.x - b.x);
			}
		};
	};
	game.event = (name, data) => {
		let line = name;
		if (name == 'add_player_value') {
			line += ' ' + #to_string(data.player.id) + ' ' + data.key + ' ' + #to_string(data.value);
		} else if (name == 'add_production_choice') {
			line += ' ' + #to_string(data.player.id) + ' ' + data.id + ' ' + #to_string(data.data);
		} else if (name == 'spawn_base') {
			if (game.columns != '') {
				game.columns = game.columns + ', ';
			}
			game.columns = game.columns + #to_string(data.tile.x);
			line += ' ' + #to_string(data.owner.id) + ' ' + text(data.tile) + ' ' + #to_string(data.facilities);
		} else if (name == 'spawn_unit') {
			line += ' ' + #to_string(data.owner.id) + ' ' + text(data.tile) + ' ' + data.type + ' ' +
				#to_string(data.health) + ' ' + #to_string(data.morale);
		}
		game.events :+ line;
	};
	return game;
};
