// The game's settings: the host changes them, every other player only
// follows what the game reports.
let LINE_HEIGHT = 28;

let to_int = (value) => {
	return #to_int(value);
};
let to_float = (value) => {
	return #to_float(value);
};

return (ii) => {
	let part = {};
	let settings = ii.settings;
	// The settings read through to the game's: the lines show copies.
	let map = settings.global.map;
	let lines = [
		{
			key: 'difficulty', label: 'Difficulty Level', items: [['5', 'Transcend']], value: '5', convert: to_int
		},
		{ key: 'timer', label: 'Time Controls', items: [['none', 'None']], value: 'none' },
		{},
		{ key: 'game_type', label: 'Type of Game', items: [['new', 'Random map']], value: 'new' },
		{
			key: 'planet_size',
			label: 'Planet Size',
			items: [
				['68x34', 'Tiny planet'],
				['88x44', 'Small planet'],
				['112x56', 'Standard planet'],
				['140x70', 'Large planet'],
				['180x90', 'Huge planet']
			],
			value: #to_string(map.size_x + 0) + 'x' + #to_string(map.size_y + 0)
		},
		{
			key: 'ocean_coverage',
			label: 'Ocean Coverage',
			items: [['0.4', '30-50% of surface'], ['0.6', '50-70% of surface'], ['0.8', '70-90% of surface']],
			value: #to_string(map.ocean_coverage + 0.0),
			convert: to_float
		},
		{
			key: 'erosive_forces',
			label: 'Erosive Forces',
			items: [['0.5', 'Strong'], ['0.75', 'Average'], ['1.0', 'Weak']],
			value: #to_string(map.erosive_forces + 0.0),
			convert: to_float
		},
		{
			key: 'native_lifeforms',
			label: 'Native Lifeforms',
			items: [['0.25', 'Rare'], ['0.5', 'Average'], ['0.75', 'Abundant']],
			value: #to_string(map.native_lifeforms + 0.0),
			convert: to_float
		},
		{
			key: 'cloud_cover',
			label: 'Cloud Cover',
			items: [['0.25', 'Sparse'], ['0.5', 'Average'], ['0.75', 'Dense']],
			value: #to_string(map.cloud_cover + 0.0),
			convert: to_float
		}
	];
	part.selects = {};
	part.section = ii.make_section(settings.global.game_name + '', { width: 296, height: 358 }, (body, ii) => {
		let game = ii.torvin.game;
		let readonly = game.is_slave();
		let add_line = (line, top) => {
			body.text({ class: 'popup-panel-text', left: 10, top: top + 3, text: line.label + ':' });
			let select = body.select({
				class: 'popup-list-select',
				width: 140,
				align: 'right',
				right: 10,
				top: top,
				items: line.items,
				readonly: readonly
			});
			select.value = line.value;
			select.on('select', (e) => {
				let value = e.value;
				if (#is_defined(line.convert)) {
					value = line.convert(value);
				}
				game.event('game_settings', { changes: [[line.key, value]] });
				return true;
			});
			part.selects[line.key] = select;
		};
		let top = LINE_HEIGHT / 2;
		for (line of lines) {
			if (#is_defined(line.key)) {
				add_line(line, top);
			}
			top += LINE_HEIGHT;
		}
		body.listen(game, 'game_settings', (e) => {
			for (pair of e.settings) {
				if (#is_defined(part.selects[pair[0]])) {
					part.selects[pair[0]].value = #to_string(pair[1]);
				}
			}
		});
	}, null);
	return part;
};
