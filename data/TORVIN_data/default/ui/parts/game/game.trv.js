// The interface while a game runs: the menus, the popups and the bottom bar
// over the map, built once the game asks for its interface.
let module_names = ['menu', 'popup', 'bottom_bar'];
let module_files = ['menu/menu', 'popup/popup', 'bottom_bar/bottom_bar'];

return (m) => {
	m.ui.class('default-panel', {
		background: 'interface.pcx:crop(86, 665, 109, 688)',
		border: 'rgb(49, 78, 44),2'
	});
	m.ui.class('default-panel-inner', {
		background: 'interface.pcx:crop(86, 548, 109, 571)',
		border: 'rgb(35, 59, 34),2',
		left: 3,
		top: 3,
		right: 3,
		bottom: 3
	});

	m.torvin.on('configure_game', (e) => {
		let game = e.game;
		// Messages that come before the interface exists wait for it.
		let buffer = [];
		let p = null;

		game.on('message', (e) => {
			if (p == null) {
				buffer :+ e.text;
			} else {
				p.process_message(e.text);
			}
		});

		game.on('start_ui', (e) => {
			m.root.clear();
			// Built by assignment: an object literal would store copies.
			let context = {};
			context.game = game;
			context.torvin = m.torvin;
			context.map = game.get_map();
			context.ui = m.ui;
			context.root = m.root;
			context.modules = {};
			context.process_message = (text) => {
				for (name of module_names) {
					let module = context.modules[name];
					if (#is_defined(module.process_message)) {
						module.process_message(text);
					}
				}
			};
			context.maybe_quit = (full_quit) => {
				context.modules.popup.show('please_dont_go', (answer) => {
					if (answer) {
						if (full_quit) {
							m.torvin.exit();
						} else {
							m.torvin.reset();
						}
					}
				});
			};
			let index = 0;
			for (name of module_names) {
				context.modules[name] = #include(module_files[index]);
				index++;
			}
			for (name of module_names) {
				context.modules[name].init(context);
			}
			p = context;

			m.root.on('keydown', (e) => {
				let modifiers = e.modifiers;
				if (e.code == 'ESCAPE' && #is_empty(modifiers)) {
					context.maybe_quit(true);
					return true;
				}
				if (e.code == 'Q' && #is_defined(modifiers.ctrl) && #is_defined(modifiers.shift) && !#is_defined(modifiers.alt)) {
					context.maybe_quit(false);
					return true;
				}
				return false;
			});

			let waiting = buffer;
			buffer = [];
			for (text of waiting) {
				context.process_message(text);
			}
		});
	});
};
