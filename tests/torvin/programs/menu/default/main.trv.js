// Where the start-up goes once the installation is found.
#main((torvin) => {
	torvin.on('intro', (e) => {
		#print('intro');
		torvin.exit();
	});
	torvin.on('mainmenu_show', (e) => {
		#print('mainmenu_show', #classof(e.settings));
		torvin.exit();
	});
	torvin.on('nebupath_prompt', (e) => {
		#print('nebupath_prompt');
		torvin.exit();
	});
	torvin.run();
});
