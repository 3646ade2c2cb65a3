// The three resources with their icons, and what a tile yields of them.

// Icon rectangles (x1, y1, x2, y2) of "newicons.pcx", from one unit to eight.
let resources = [
	['NUTRIENTS', [
		[184, 314, 201, 331], [223, 312, 245, 334], [262, 310, 288, 336], [301, 308, 331, 338],
		[339, 305, 376, 342], [380, 305, 417, 342], [421, 305, 458, 342], [462, 305, 499, 342]
	]],
	['MINERALS', [
		[185, 356, 202, 373], [223, 355, 245, 377], [263, 353, 290, 378], [302, 350, 332, 380],
		[339, 346, 376, 383], [380, 346, 417, 383], [421, 346, 458, 383], [462, 346, 499, 383]
	]],
	['ENERGY', [
		[186, 397, 202, 414], [224, 395, 245, 417], [262, 392, 289, 419], [301, 390, 332, 421],
		[339, 387, 376, 424], [380, 387, 417, 424], [421, 387, 458, 424], [462, 387, 499, 424]
	]]
];

let define = (game) => {
	for (resource of resources) {
		game.event('define_resource', {
			name: resource[0],
			render: {
				type: 'sprites',
				file: 'newicons.pcx',
				coords: resource[1]
			}
		});
	}
	game.event('define_no_resource', {
		render: {
			type: 'sprites',
			file: 'newicons.pcx',
			coords: [2, 175, 22, 194]
		}
	});
};

let at_least = (value, minimum) => {
	if (value < minimum) {
		return minimum;
	}
	return value;
};

// Fungus yields the same to every player for now: there is nothing yet that
// would make it differ.
let tile_yields = (tile) => {
	let nutrients = 0;
	let minerals = 0;
	let energy = 0;
	if (tile.features.xenofungus) {
		nutrients = 1;
	} else {
		if (tile.is_land) {
			if (tile.rockiness < 3) {
				nutrients = tile.moisture - 1;
			}
			if (tile.features.jungle) {
				nutrients++;
			}
			if (tile.rockiness > 1) {
				minerals = 1;
			}
			if (tile.features.river) {
				energy = 1;
			}
		} else {
			nutrients = 1;
			energy = 1;
		}
		if (tile.bonuses.nutrient) {
			nutrients += 2;
		}
		if (tile.bonuses.minerals) {
			minerals += 2;
		}
		if (tile.bonuses.energy) {
			energy += 2;
		}
	}
	let base = tile.get_base();
	if (base != null) {
		nutrients = at_least(nutrients, 2);
		minerals = at_least(minerals, 1);
		if (tile.features.river) {
			energy = at_least(energy, 2);
		} else {
			energy = at_least(energy, 1);
		}
		if (base.has_facility('HEADQUARTERS')) {
			energy++;
		}
		if (base.has_facility('RECYCLING_TANKS')) {
			nutrients++;
			minerals++;
			energy++;
		}
	}
	return {
		NUTRIENTS: nutrients,
		MINERALS: minerals,
		ENERGY: energy
	};
};

let configure = (game) => {
	game.get_tm().on('get_tile_resources', (e) => {
		return tile_yields(e.tile);
	});
};

return {
	configure: configure,
	define: define,
	tile_yields: tile_yields
};
