// The native life forms and their morale names.
let morale_names = ['Hatchling', 'Larval Mass', 'Pre-Boil', 'Boil', 'Mature Boil', 'Great Boil', 'Demon Boil'];

// Every unit uses this one cost until units have costs of their own.
let COST = 24;

// id, name, movement type, movement per turn, sprite row of "units.pcx".
let natives = [
	['FungalTower', 'Fungal Tower', 'immovable', 0, 79],
	['MindWorms', 'Mind Worms', 'land', 1, 233],
	['SeaLurk', 'Sea Lurk', 'water', 4, 310],
	['SporeLauncher', 'Spore Launcher', 'land', 1, 387]
];

let define_native = (game, native) => {
	let y = native[4];
	game.event('define_unit', {
		id: native[0],
		data: {
			name: native[1],
			morale: 'NATIVE',
			type: 'static',
			movement_type: native[2],
			movement_per_turn: native[3],
			cost: COST,
			render: {
				type: 'sprite',
				file: 'units.pcx',
				x: 2,
				y: y,
				w: 100,
				h: 75,
				cx: 53,
				cy: y + 51,
				morale_based_xshift: 102
			}
		}
	});
};

return {
	define: (game) => {
		let morales = [];
		for (name of morale_names) {
			morales :+ { name: name };
		}
		game.event('define_moraleset', { id: 'NATIVE', data: morales });
		for (native of natives) {
			define_native(game, native);
		}
	}
};
