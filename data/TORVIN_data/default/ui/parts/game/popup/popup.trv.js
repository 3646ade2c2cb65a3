// Modal windows that slide up from behind the bottom bar: one at a time,
// each answering yes or no once it has slid out again.
let HEADER_HEIGHT = 24;
let PADDING = 3;

let module = {
	available_popups: ['turn_confirmation', 'please_dont_go', 'base_screen'],
	no_sliding: false,
	sliding_interval: 10,
	sliding_time: 100
};

let lookup = (name) => {
	let record = module.popups[name];
	if (!#is_defined(record)) {
		throw GameError('Unknown popup: ' + name);
	}
	return record;
};

module.resize = (record) => {
	record.el.top = (module.viewport_size.height - record.height) / 2;
	record.el.bottom = 0;
};

module.calculate_sliding_speed = (top) => {
	module.sliding_speed = (module.viewport_size.height - top) / (module.sliding_time / module.sliding_interval);
};

module.sliding_stop = () => {
	if (module.sliding_timer != null) {
		module.sliding_timer.stop();
		module.sliding_timer = null;
		module.popup.el.top = module.target_top;
	}
};

module.clear = () => {
	if (module.popup != null) {
		module.sliding_stop();
		module.popup.el.hide();
		module.popup = null;
		module.popup_def = null;
		module.popup_cb = null;
		module.popup_result = null;
	}
};

module.is_shown = () => {
	return module.popup != null;
};

module.show = (name, cb) => {
	let record = lookup(name);
	if (module.popup != null && module.popup.id == name) {
		return;
	}
	module.menu.close_all();
	if (module.popup != null) {
		module.clear();
	}
	module.popup = record;
	module.popup_def = module.popup_defs[name];
	module.popup_cb = null;
	if (#is_defined(cb)) {
		module.popup_cb = cb;
	}
	module.popup_result = null;
	if (#is_defined(module.popup_def.on_show)) {
		module.popup_def.on_show();
	}
	let el = record.el;
	module.target_top = el.top;
	module.calculate_sliding_speed(module.target_top);
	el.top = module.viewport_size.height;
	module.sound_up.play();
	if (module.no_sliding) {
		el.top = module.target_top;
	} else {
		module.sliding_timer = el.timer(module.sliding_interval, () => {
			let top = el.top - module.sliding_speed;
			if (top <= module.target_top) {
				el.top = module.target_top;
				module.sliding_timer = null;
				return false;
			}
			el.top = top;
			return true;
		});
	}
	el.show();
};

module.hide = (name) => {
	let record = lookup(name);
	if (module.popup == null || module.popup.id != name) {
		return;
	}
	let el = record.el;
	let sliding_out = false;
	if (module.sliding_timer != null) {
		sliding_out = module.target_top > el.top;
		module.target_top = el.top;
		module.sliding_stop();
	}
	if (#is_defined(module.popup_def.on_hide)) {
		module.popup_def.on_hide();
	}
	module.target_top = module.viewport_size.height;
	if (!sliding_out) {
		module.sound_down.play();
	}
	let finish = () => {
		el.top = module.target_top;
		module.sliding_timer = null;
		let cb = module.popup_cb;
		let result = module.popup_result;
		if (cb != null && result != null) {
			module.popup_cb = null;
			module.popup_result = null;
		}
		module.clear();
		module.resize(record);
		if (cb != null && result != null) {
			cb(result);
		}
	};
	if (module.no_sliding) {
		finish();
	} else {
		module.sliding_timer = el.timer(module.sliding_interval, () => {
			let top = el.top + module.sliding_speed;
			if (top >= module.target_top) {
				finish();
				return false;
			}
			el.top = top;
			return true;
		});
	}
};

module.set = (name, data) => {
	lookup(name);
	let definition = module.popup_defs[name];
	if (#is_defined(definition.set)) {
		definition.set(data);
	}
};

// A popup's window: hidden, with an optional header, the side borders that
// reach down behind the bar, and a body the popup fills.
let create = (title, width, height, generator) => {
	let ui = module.p.ui;
	let window = module.p.root.window({ class: 'game-popup', width: width + 6 });
	window.hide();
	let body_top = PADDING;
	if (title != '') {
		let header = window.panel({ class: 'game-popup-header' });
		header.text({ class: 'game-popup-text', align: 'center', text: title });
		body_top = PADDING + HEADER_HEIGHT + PADDING;
	}
	let sides = [
		{ width: 15, background: 'console_x2_a.pcx:crop(713, 1, 727, 529)', align: 'top left', left: 0 - 23 },
		{ width: 8, background: 'console_x2_a.pcx:crop(729, 1, 736, 529)', align: 'top left', left: 0 - 8 },
		{ width: 8, background: 'console_x2_a.pcx:crop(738, 1, 745, 529)', align: 'top right', right: 0 - 8 },
		{ width: 15, background: 'console_x2_a.pcx:crop(747, 1, 761, 529)', align: 'top right', right: 0 - 23 }
	];
	for (side of sides) {
		window.surface(side + { height: 529 });
	}
	let body = window.panel({ class: 'game-popup-body', top: body_top, height: height });
	let record = {};
	let answer = (result) => {
		module.popup_result = result;
		module.hide(record.id);
	};
	generator(body, answer);
	record.el = window;
	// The header's room counts also for a popup without a title.
	record.height = height + HEADER_HEIGHT + PADDING;
	window.on('keydown', (e) => {
		if (e.code == 'ESCAPE') {
			answer(false);
		}
		return true;
	});
	module.resize(record);
	return record;
};

module.init = (p) => {
	let ui = p.ui;
	module.p = p;
	module.popup_defs = {};
	module.popups = {};
	module.popup = null;
	module.popup_def = null;
	module.popup_cb = null;
	module.popup_result = null;
	module.sliding_timer = null;
	module.sliding_speed = 0;
	module.target_top = 0;
	module.bottombar_height = p.modules.bottom_bar.height - 40;
	module.menu = p.modules.menu;
	ui.class('game-popup', 'default-panel', {
		align: 'center',
		blocker: 'rgba(0, 0, 0, 120)'
	});
	ui.class('game-popup-block', 'default-panel-inner', {});
	ui.class('game-popup-header', 'game-popup-block', {
		align: 'top center',
		left: 3,
		top: 3,
		right: 3,
		height: 24
	});
	ui.class('game-popup-text', {
		font: 'arialnb.ttf:18',
		color: 'rgb(92, 124, 188)',
		left: 3
	});
	ui.class('game-popup-body', {
		border: 'rgb(35, 59, 34),2',
		left: 3,
		right: 3
	});
	ui.class('game-popup-button', {
		left: 3,
		right: 3,
		height: 21,
		font: 'arialnb.ttf:17',
		color: 'black',
		background: 'interface.pcx:crop(47, 587, 70, 610)',
		border: 'black,2',
		sound: 'ok.wav',
		_hover: {
			border: 'rgb(120,164,212),2'
		},
		_active: {
			border: 'rgb(120,164,212),2',
			background: 'interface.pcx:crop(86, 587, 109, 610)'
		}
	});
	module.sound_up = p.root.sound({ sound: 'menu up.wav', volume: 0.5 });
	module.sound_down = p.root.sound({ sound: 'menu down.wav', volume: 0.5 });
	module.viewport_size = { height: ui.get_height() - module.bottombar_height };

	ui.on('resize', (e) => {
		module.viewport_size.height = e.height - module.bottombar_height;
		let sliding_out = module.popup != null && module.popup_result != null;
		module.sliding_stop();
		if (sliding_out) {
			module.clear();
		}
		for (name in module.popups) {
			module.resize(module.popups[name]);
		}
		if (module.popup != null) {
			module.calculate_sliding_speed(module.popup.el.top);
		}
	});

	// Built by assignment: an object literal would store copies.
	let context = {};
	context.game = p.game;
	context.ui = ui;
	context.modules = p.modules;
	context.root = p.root;
	context.hide = () => {
		if (module.popup != null) {
			module.popup_result = false;
			module.hide(module.popup.id);
		}
	};
	context.create = create;
	for (name of module.available_popups) {
		let definition = #include(name);
		module.popup_defs[name] = definition;
		let record = definition.init(context);
		record.id = name;
		module.popups[name] = record;
	}
};

return module;
