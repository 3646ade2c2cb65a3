// The console at the lower edge of the window: the previews, the objects
// list, the message and info area, the minimap and the menu buttons.
let HEIGHT = 256;
let MESSAGE_FADE_MS = 5000;
// Initialised in the key order of the section map.
let section_names = ['middle_area', 'mini_map', 'object_preview', 'objects_list', 'tile_preview'];

let module = {
	height: HEIGHT
};

let stats_str = (object) => {
	if (#classof(object) != 'Unit') {
		return '';
	}
	let def = object.get_def();
	let prefix = '?';
	if (def.id == 'SporeLauncher') {
		prefix = '(?)';
	}
	return prefix + ' - ? - ' + #to_string(#round(def.movement_per_turn));
};

// A button that opens its menu while it is not active and closes it again.
let add_menu_button = (p, text, placement, menu_id, menu_style) => {
	let properties = { class: 'bottombar-menu-button', text: text };
	let button = module.el.button(properties + placement);
	button.on('click', (e) => {
		if (button.active) {
			p.modules.menu.close(menu_id);
		} else {
			button.active = true;
			p.modules.menu.open(menu_id, menu_style);
		}
		return true;
	});
	return button;
};

module.process_message = (text) => {
	if (module.message_timer != null) {
		module.message_timer.stop();
		module.message_timer = null;
	}
	module.message.text = text;
	module.message_timer = module.el.timer(MESSAGE_FADE_MS, () => {
		module.message.text = '';
		module.message_timer = null;
		return false;
	});
	module.pp.sections.middle_area.process_message(text);
};

module.init = (p) => {
	let ui = p.ui;
	module.message_timer = null;
	ui.class('bottombar-panel', 'default-panel', {});
	ui.class('bottombar-panel-inner', 'default-panel-inner', {});
	ui.class('bottombar-panel-button', {
		background: 'interface.pcx:crop(47, 587, 70, 610)',
		border: 'black,2',
		_hover: {
			border: 'rgb(120,164,212),2'
		},
		_active: {
			border: 'rgb(120,164,212),2',
			background: 'interface.pcx:crop(86, 587, 109, 610)'
		}
	});
	ui.class('bottombar-menu-button', {
		width: 106,
		height: 14,
		font: 'arialnb.ttf:16',
		color: 'rgb(228, 104, 24)',
		background: 'console_x2_a.pcx:crop(1, 217, 106, 230)',
		_hover: {
			color: 'black',
			background: 'console_x2_a.pcx:crop(1, 232, 106, 245)'
		},
		_active: {
			color: 'black',
			background: 'console_x2_a.pcx:crop(1, 247, 106, 260)'
		}
	});

	let el = p.root.area({ zindex: 0.8, align: 'bottom', height: HEIGHT, left: 0, right: 0 });
	module.el = el;
	// No underlay in the top 50 pixels: the map shows through where the
	// console's art is transparent.
	el.surface({ zindex: 0.2, left: 0, right: 0, top: 50, bottom: 0, background: 'black' });
	el.surface({ zindex: 0.3, align: 'right', width: 520, background: 'console2_a.pcx:crop(504, 0, 1023, 256)' });
	el.surface({ zindex: 0.4, align: 'left', width: 356, background: 'console2_a.pcx:crop(0, 0, 356, 256)' });
	el.surface({ zindex: 0.5, left: 356, right: 520, background: 'console2_a.pcx:crop(357, 0, 503, 256)' });
	module.message = el.text({ left: 228, top: 10, font: 'arialnb.ttf:18', color: 'rgb(232,212,140)' });

	let menu_button = add_menu_button(p, 'MENU', { align: 'top left', left: 11, top: 20, sound: 'amenu2.wav', volume: 0.4 },
		'left_menu', { align: 'bottom left', left: 0, bottom: HEIGHT, height: 166 });
	let commlink_button = add_menu_button(p, 'COMMLINK',
		{ align: 'top right', right: 11, top: 22, sound: 'mmenu.wav', volume: 0.2 }, 'right_menu',
		{ align: 'bottom right', right: 0, bottom: HEIGHT, height: 166 });
	p.modules.menu.on_close((id) => {
		if (id == 'left_menu') {
			menu_button.active = false;
		}
		if (id == 'right_menu') {
			commlink_button.active = false;
		}
	});

	// Built by assignment: an object literal would store copies.
	let pp = {};
	pp.game = p.game;
	pp.map = p.map;
	pp.ui = ui;
	pp.modules = p.modules;
	pp.el = el;
	pp.sections = {};
	pp.get_stats_str = stats_str;
	module.pp = pp;
	for (name of section_names) {
		pp.sections[name] = #include(name);
	}
	for (name of section_names) {
		pp.sections[name].init(pp);
	}
};

return module;
