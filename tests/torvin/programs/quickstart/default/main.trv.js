// Quick start: the game scripts add the factions when the state is set up.
let colors = {
	text: #to_color(255, 0, 0),
	text_shadow: #to_color(0, 255, 0),
	border: #to_color(0, 0, 255),
};
let bases = {
	render: { type: 'sprite_grid', file: 'base.pcx', grid_x: 1, grid_y: 2, cell_width: 101, cell_height: 75, cell_padding: 1 },
	names: { land: ['Land'], water: ['Sea'] },
};
#main((torvin) => {
	torvin.on('configure_state', (e) => {
		#print('configure_state');
		e.fm.add('gaians', { name: 'Gaians', colors: colors, bases: bases });
		e.fm.add('hive', { name: 'Hive', colors: colors, bases: bases });
	});
	torvin.on('configure_game', (e) => {
		#print('configure_game', #classof(e.game));
		torvin.exit();
	});
	torvin.run();
	#print('run returned');
});
