// The playable factions, in the order the game lists them. The stem names
// the faction's legacy picture (".pcx") and text file (".txt").
let factions = [
	['GAIANS', 'Gaians', 'gaians', {}],
	['HIVE', 'Hive', 'hive', {}],
	['UNIVERSITY', 'University', 'univ', {}],
	['MORGANITES', 'Morganites', 'morgan', {}],
	['SPARTANS', 'Spartans', 'spartans', {}],
	['BELIEVERS', 'Believers', 'believe', {}],
	['PEACEKEEPERS', 'Peacekeepers', 'peace', {}],
	['CONSCIOUSNESS', 'Consciousness', 'cyborg', {}],
	['PIRATES', 'Pirates', 'pirates', { is_naval: true }],
	['DRONES', 'Drones', 'drone', {}],
	['ANGELS', 'Angels', 'angels', {}],
	['PLANETCULT', 'Planetcult', 'fungboy', {}],
	['CARETAKERS', 'Caretakers', 'caretake', { is_progenitor: true }],
	['USURPERS', 'Usurpers', 'usurper', { is_progenitor: true }]
];

let configure = (fm) => {
	for (faction of factions) {
		let stem = faction[2];
		fm.add(faction[0], {
			name: faction[1],
			colors: fm.import_colors(stem + '.pcx'),
			bases: {
				render: {
					type: 'sprite_grid',
					file: stem + '.pcx',
					grid_x: 1,
					grid_y: 1,
					cell_width: 100,
					cell_height: 75,
					cell_padding: 1
				},
				names: fm.import_base_names(stem + '.txt')
			}
		} + faction[3]);
	}
};

return {
	configure: configure
};
