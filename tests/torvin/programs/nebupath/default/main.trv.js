// The road without an installation: the prompt, a wrong path, the right one,
// then the calls that need the game state.
let check = #include('../common/check');

#main((torvin) => {
	let prompts = 0;
	let set_path = null;
	torvin.on('nebupath_prompt', (e) => {
		prompts++;
		#print('prompt', prompts, 'last failed:', e.last_failed_path);
		set_path = e.set_nebupath;
		if (prompts == 1) {
			check('set_nebupath()', () => {
				return e.set_nebupath();
			});
			check('set_nebupath(1)', () => {
				return e.set_nebupath(1);
			});
			e.set_nebupath('nowhere');
		} else {
			e.set_nebupath('@INSTALL@');
		}
	});
	let intros = 0;
	torvin.on('intro', (e) => {
		intros++;
		#print('intro', intros);
	});
	torvin.on('configure_state', (e) => {
		#print('configure_state', #classof(e.fm));
	});
	torvin.on('mainmenu_show', (e) => {
		#print('mainmenu_show', #classof(e.settings), e.settings.local.network_role);
		e.settings.local.network_role = 'server';
	});
	torvin.run();
	#print('run returned after', prompts, 'prompts');

	// Known now: a path given later is neither tried nor stored.
	set_path('nowhere');
	torvin.run();
	#print('intros', intros);

	check('deinit()', () => {
		return torvin.deinit();
	});
	check('connect() without role', () => {
		return torvin.connect();
	});
	check('init()', () => {
		return torvin.init();
	});
	check('mainmenu()', () => {
		return torvin.mainmenu();
	});
	check('connect()', () => {
		return #classof(torvin.connect());
	});
	check('connect() again', () => {
		return torvin.connect();
	});
	check('deinit() drops the connection', () => {
		return torvin.deinit();
	});
	torvin.on('mainmenu_hide', (e) => {
		#print('mainmenu_hide');
	});
	torvin.on('configure_game', (e) => {
		#print('configure_game', #classof(e.game));
	});
	check('start_game()', () => {
		return torvin.start_game();
	});
	for (name of ['start_game', 'init', 'deinit', 'connect']) {
		check(name + '() while running', () => {
			return torvin[name]();
		});
	}
	torvin.exit();
});
