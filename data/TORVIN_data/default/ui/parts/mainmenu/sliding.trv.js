// The menu's sliding list of choices: it slides in from the right, answers
// the mouse and the arrow keys, and slides out before the chosen step runs.
let register = #include('manager');

let STEP = 60;
let WIDTH = 354;
let OUT = 0 - 414;
let ITEM_SPACING = 70;

return (m) => {
	m.ui.class('menublock-items', {
		align: 'bottom right',
		width: WIDTH,
		bottom: 16
	});
	m.ui.class('menublock-item', {
		align: 'bottom left',
		width: 300,
		height: 46
	});
	m.ui.class('menublock-item-top', {
		left: 0,
		top: 0 - 2,
		width: 354,
		height: 8,
		background: 'console_x.pcx:crop(708, 1, 715, 354):rotate():flipv():contrast(0.8)'
	});
	m.ui.class('menublock-item-top2', {
		left: 200,
		top: 0 - 8,
		width: 154,
		height: 8,
		background: 'console_x.pcx:crop(708, 1, 715, 354):rotate():flipv():contrast(1.5)'
	});
	m.ui.class('menublock-item-body', {
		font: 'arialnb.ttf:20',
		transform: 'uppercase',
		color: 'rgb(94, 162, 137)',
		background: 'rgba(26, 47, 27, 210)',
		width: 284,
		height: 36,
		top: 6,
		left: 11
	});
	m.ui.class('menublock-item-active', {
		color: 'rgb(193, 240, 204)',
		background: 'rgba(34, 58, 35, 210)'
	});
	m.ui.class('menublock-item-bottom', {
		left: 6,
		top: 42,
		width: 295,
		height: 8,
		background: 'console_x.pcx:crop(699, 1, 706, 293):rotate():flipv():contrast(0.3)'
	});
	m.ui.class('menublock-item-right', {
		left: 295,
		top: 6,
		width: 5,
		height: 36,
		background: 'interface.pcx:crop(299, 756, 303, 790):contrast(0.3)'
	});

	let view = {};
	let manager = register('sliding', view);

	// The list shown: its area, its entries and the highlighted one.
	let area = null;
	let entries = [];
	let highlighted = 0 - 1;
	let animation = null;

	let stop_animation = () => {
		if (animation != null) {
			animation.stop();
			animation = null;
		}
	};

	let remove_list = () => {
		stop_animation();
		if (area != null) {
			area.remove();
			area = null;
		}
		entries = [];
		highlighted = 0 - 1;
	};

	let highlight = (index) => {
		if (index != highlighted) {
			if (highlighted >= 0) {
				entries[highlighted].button.removeclass('menublock-item-active');
			}
			highlighted = index;
			let entry = entries[index];
			entry.button.addclass('menublock-item-active');
			if (#is_defined(entry.on_highlight)) {
				entry.on_highlight();
			}
		}
	};

	// Requests while the list still moves are dropped.
	let slide_out = (then) => {
		if (animation == null) {
			let moving = area;
			animation = moving.timer(10, () => {
				moving.right = moving.right - STEP;
				if (moving.right > OUT) {
					return true;
				}
				animation = null;
				remove_list();
				then();
				return false;
			});
		}
	};

	let choose = (index) => {
		manager.select(index);
		let entry = entries[index];
		slide_out(() => {
			entry.choose();
		});
	};

	let add_item = (bottom) => {
		let item = area.panel({ class: 'menublock-item', bottom: bottom });
		for (part of ['menublock-item-top', 'menublock-item-top2', 'menublock-item-bottom', 'menublock-item-right']) {
			item.surface({ class: part });
		}
		return item;
	};

	// An entry's handlers, each bound to its own index.
	let add_entry = (definition, index, bottom) => {
		let button = add_item(bottom).button({ class: 'menublock-item-body', text: definition[0] });
		let entry = {};
		entry.button = button;
		entry.choose = definition[1];
		if (#sizeof(definition) > 2) {
			entry.on_highlight = definition[2];
		}
		entries :+ entry;
		button.on('mousemove', (e) => {
			if (animation == null) {
				highlight(index);
			}
			return true;
		});
		button.on('mousedown', (e) => {
			if (animation == null) {
				highlight(index);
				choose(index);
			}
			return true;
		});
	};

	view.manager = manager;

	view.show = (data) => {
		manager.push('sliding', data);
		remove_list();
		area = m.root.area({ class: 'menublock-items' });
		area.sound({ sound: 'menu out.wav', volume: 0.7, autoplay: true });
		area.on('keydown', (e) => {
			if (!#is_empty(e.modifiers)) {
				return false;
			}
			if (e.code == 'ESCAPE') {
				slide_out(() => {
					view.back();
				});
				return true;
			}
			if (e.code == 'DOWN') {
				if (highlighted + 1 < #sizeof(entries)) {
					highlight(highlighted + 1);
				}
				return true;
			}
			if (e.code == 'UP') {
				if (highlighted > 0) {
					highlight(highlighted - 1);
				}
				return true;
			}
			if (e.code == 'ENTER') {
				if (highlighted >= 0) {
					choose(highlighted);
				}
				return true;
			}
			return false;
		});

		let count = #sizeof(data.entries);
		let bottom = (count - 1) * ITEM_SPACING;
		if (#is_defined(data.title)) {
			let title = add_item(bottom + 2 * ITEM_SPACING);
			title.button({ class: 'menublock-item-body menublock-item-active', text: data.title });
		}
		let index = 0;
		for (definition of data.entries) {
			add_entry(definition, index, bottom);
			bottom -= ITEM_SPACING;
			index++;
		}
		if (count > 0) {
			highlight(0);
		}

		let moving = area;
		moving.right = 0 - WIDTH;
		animation = moving.timer(10, () => {
			moving.right = moving.right + STEP;
			if (moving.right < 0) {
				return true;
			}
			moving.right = 0;
			animation = null;
			return false;
		});
		return {};
	};

	view.select = (index) => {
		highlight(index);
	};

	view.back = () => {
		remove_list();
		manager.pop(m, false);
	};

	view.hide = () => {
		remove_list();
	};

	return view;
};
