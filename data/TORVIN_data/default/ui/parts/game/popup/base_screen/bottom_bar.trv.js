// The base screen's own bottom bar, over the game's while the screen is
// open: production, queue, the base's name and population, its forces.
let HEIGHT = 256;
let part_names = ['production', 'queue', 'middle_area', 'support'];

let panel = {};

panel.init = (c) => {
	let ui = c.ui;
	ui.class('base-screen-bottombar-menu-hidebutton', {
		width: 106,
		height: 14,
		background: 'black'
	});
	let frame = c.root.area({ zindex: 0.85, align: 'bottom', height: HEIGHT, left: 0, right: 0 });
	frame.hide();
	panel.frame = frame;
	// Presses over the game's objects list go through to it.
	frame.on('mousedown', (e) => {
		let left = e.ax;
		let right = ui.get_width() - e.ax;
		let bottom = ui.get_height() - e.ay;
		if (left >= 252 && right >= 262 && bottom >= 10 && bottom <= 60) {
			return false;
		}
		return true;
	});
	let swallow = (e) => {
		return true;
	};
	frame.surface({ class: 'base-screen-bottombar-menu-hidebutton', align: 'top left', left: 11, top: 20 }).on('mousedown', swallow);
	frame.surface({ class: 'base-screen-bottombar-menu-hidebutton', align: 'top right', right: 11, top: 22 }).on('mousedown', swallow);
	// Built by assignment: an object literal would store copies.
	let context = {};
	context.INTENT_COLORS = c.INTENT_COLORS;
	context.ui = ui;
	context.game = c.game;
	context.body = frame;
	context.utils = c.utils;
	panel.parts = {};
	for (name of part_names) {
		let part = #include('bottom_bar/' + name);
		part.init(context);
		panel.parts[name] = part;
	}
	return frame;
};

panel.set = (data) => {
	let base = data.base;
	panel.parts.production.set(data);
	panel.parts.queue.set([]);
	let middle = {};
	middle.name = base.name;
	middle.owner = base.get_owner();
	middle.pops = base.get_pops();
	panel.parts.middle_area.set(middle);
};

return panel;
