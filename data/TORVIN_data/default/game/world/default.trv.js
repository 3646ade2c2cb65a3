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
				let far_enough = true;
				for (other of taken) {
					if (tm.get_distance(tile, other) < min_distance) {
						far_enough = false;
						break;
					}
				}
				if (far_enough) {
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
		throw Error(FAILED);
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
