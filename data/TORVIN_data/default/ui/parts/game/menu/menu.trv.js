// The in-game menus: panels of entries that open above the bottom bar's
// MENU and COMMLINK buttons.
let ITEM_HEIGHT = 18;

let module = {
	menu_width: 139,
	item_height: ITEM_HEIGHT,
	available_menus: ['left_menu', 'left_menu_game', 'right_menu']
};

let find = (id) => {
	let menu = module.menus[id];
	if (!#is_defined(menu)) {
		#print('WARNING: menu not found: ' + id);
	}
	return menu;
};

// One entry's click, bound to its own record.
let add_entry = (menu, entry, top) => {
	let item = {};
	item.entry = entry;
	item.button = menu.el.button({ class: 'game-menu-item', text: entry.label, top: top });
	item.button.on('click', (e) => {
		if (menu.active != null) {
			if (#is_defined(menu.active.entry.close)) {
				menu.active.entry.close();
			}
			menu.active.button.active = false;
		}
		menu.active = item;
		item.button.active = true;
		if (#is_defined(entry.open)) {
			entry.open();
		}
		return true;
	});
};

let create = (entries) => {
	let menu = {
		is_open: false,
		active: null
	};
	menu.el = module.p.root.panel({ class: 'game-menu', height: #sizeof(entries) * ITEM_HEIGHT });
	menu.el.hide();
	menu.el.surface({ class: 'game-menu-top-border' });
	menu.el.surface({ class: 'game-menu-bottom-border' });
	let top = 0;
	for (entry of entries) {
		add_entry(menu, entry, top);
		top += ITEM_HEIGHT;
	}
	menu.on_close = () => {
		if (menu.active != null) {
			if (#is_defined(menu.active.entry.close)) {
				menu.active.entry.close();
			}
			menu.active.button.active = false;
			menu.active = null;
		}
	};
	return menu;
};

module.open = (id, style) => {
	let menu = find(id);
	if (#is_defined(menu) && !menu.is_open) {
		menu.is_open = true;
		for (key in style) {
			menu.el[key] = style[key];
		}
		menu.el.show();
	}
};

module.close = (id) => {
	let menu = find(id);
	if (#is_defined(menu) && menu.is_open) {
		menu.el.hide();
		menu.on_close();
		menu.is_open = false;
		for (handler of module.close_handlers) {
			handler(id);
		}
	}
};

module.close_all = () => {
	for (id of module.available_menus) {
		if (module.menus[id].is_open) {
			module.close(id);
		}
	}
};

module.on_close = (handler) => {
	module.close_handlers :+ handler;
};

module.init = (p) => {
	module.p = p;
	module.menus = {};
	module.close_handlers = [];
	let ui = p.ui;
	ui.class('game-menu', {
		width: 139,
		background: 'interface.pcx:crop(439, 64, 458, 83)'
	});
	ui.class('game-menu-top-border', {
		align: 'top',
		left: 0,
		right: 0,
		top: 0 - 4,
		height: 5,
		background: 'console2_a.pcx:crop(0, 0, 138, 4)'
	});
	ui.class('game-menu-bottom-border', {
		align: 'bottom',
		left: 0,
		right: 0,
		bottom: 0 - 4,
		height: 5,
		background: 'console2_a.pcx:crop(0, 0, 138, 4):flipv:fliph'
	});
	ui.class('game-menu-item', {
		font: 'arialnb.ttf:17',
		color: 'rgb(176, 212, 235)',
		height: 17,
		_hover: {
			background: 'console_x2_a.pcx:crop(1, 219, 106, 228)',
			color: 'rgb(228, 104, 24)'
		},
		_active: {
			background: 'console_x2_a.pcx:crop(1, 249, 106, 258)',
			color: 'black'
		}
	});
	// Built by assignment: an object literal would store copies.
	let context = {};
	context.torvin = p.torvin;
	context.ui = ui;
	context.menu = module;
	context.maybe_quit = p.maybe_quit;
	context.create = create;
	for (id of module.available_menus) {
		let definition = #include(id);
		module.menus[id] = definition.init(context);
	}
};

return module;
