// A normal game start: every player gets a headquarters base on a tile of
// its own, far enough from the others, a unit on it, starting energy and the
// first production choices.
let FAILED = 'Failed to find good tile for base (try again, or try larger map or fewer players)';

let production_choices = #include('../choices');

return (game) => {
	let players = game.get_players();
	let count = #sizeof(players);
	let tm = game.get_tm();
	let width = tm.get_map_width();
	let height = tm.get_map_height();
	let optimal_distance = ((width + height) / 2) / count;
	if (optimal_distance < 2) {
		optimal_distance = 2;
	}
	let taken = [];

	let far_enough = (tile, distance) => {
		for (other of taken) {
			if (tm.get_distance(tile, other) < distance) {
				return false;
			}
		}
		return true;
	};

	// The tiles of each kind as y * width + x, gathered once a search needs
	// them.
	let land_tiles = null;
	let water_tiles = null;
	let tiles_of = (naval) => {
		if (naval && water_tiles != null) {
			return water_tiles;
		}
		if (!naval && land_tiles != null) {
			return land_tiles;
		}
		let tiles = [];
		for (let y = 0; y < height; y++) {
			for (let x = y % 2; x < width; x += 2) {
				if (tm.get_tile(x, y).is_water == naval) {
					tiles :+ y * width + x;
				}
			}
		}
		if (naval) {
			water_tiles = tiles;
		} else {
			land_tiles = tiles;
		}
		return tiles;
	};
	let tile_at = (at) => {
		return tm.get_tile(at % width, at / width);
	};

	// Where the thousand tries found nothing, a map with room for every base
	// still gets them all: the search goes on among the tiles of the right
	// kind, asking for one less every LEVEL_TRIES draws; at 2 it looks at
	// each of them once. Only a map without room at 2 fails.
	let LEVEL_TRIES = 50;
	let find_beyond = (naval, min_distance) => {
		let tiles = tiles_of(naval);
		let last = #sizeof(tiles) - 1;
		if (last < 0) {
			throw Error(FAILED);
		}
		while (true) {
			for (let i = 0; i < LEVEL_TRIES; i++) {
				let tile = tile_at(tiles[game.random.get_int(0, last)]);
				if (far_enough(tile, min_distance)) {
					return tile;
				}
			}
			if (min_distance <= 2) {
				break;
			}
			min_distance--;
		}
		let room = [];
		for (at of tiles) {
			if (far_enough(tile_at(at), 2)) {
				room :+ at;
			}
		}
		if (#sizeof(room) == 0) {
			throw Error(FAILED);
		}
		return tile_at(room[game.random.get_int(0, #sizeof(room) - 1)]);
	};

	// Random tiles of the right kind (water for a naval faction), far enough
	// from the bases placed so far; the distance asked for shrinks as tries
	// fail, down to 2.
	let find_tile = (naval) => {
		let step = 1000 / count;
		let next_decrease = step;
		let min_distance = optimal_distance;
		let tries = 0;
		while (tries < 1000) {
			let x = game.random.get_int(0, width - 1);
			let y = game.random.get_int(0, height - 1);
			// Only every other column of a row holds a tile: such a draw is
			// no try.
			if (x % 2 != y % 2) {
				continue;
			}
			let tile = tm.get_tile(x, y);
			if (tile.is_water == naval) {
				if (far_enough(tile, min_distance)) {
					return tile;
				}
				if (tries >= next_decrease) {
					next_decrease += step;
					if (min_distance > 2) {
						min_distance--;
					}
				}
			}
			tries++;
		}
		return find_beyond(naval, min_distance);
	};

	for (player of players) {
		let faction = player.get_faction();
		let naval = #is_defined(faction) && faction.is_naval;
		let tile = find_tile(naval);
		game.event('add_player_value', { player: player, key: 'ENERGY', value: 10 });
		for (choice of production_choices) {
			game.event('add_production_choice', { player: player, id: choice[0], data: choice[1] });
		}
		game.event('spawn_base', { owner: player, tile: tile, facilities: ['HEADQUARTERS'] });
		taken :+ tile;
		let unit = 'MindWorms';
		if (naval) {
			unit = 'SeaLurk';
		}
		game.event('spawn_unit', { owner: player, tile: tile, type: unit, health: 1.0, morale: 1 });
	}
};
