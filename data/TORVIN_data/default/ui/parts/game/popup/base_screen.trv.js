// The base screen: a popup whose panels show a base's state and let the
// player change its production and its worked tiles.
let section_names = [
	'top_buttons', 'nutrients', 'economy', 'game_state', 'middle_area', 'facilities', 'resources', 'energy',
	'buttons', 'bottom_bar', 'production_selection'
];
// Visible also while the production choice is.
let kept_sections = { buttons: true, bottom_bar: true, production_selection: true };

let INTENT_COLORS = {
	explore: '#588c2c',
	build: '#e8d48c',
	discover: '#adc4c0',
	conquer: '#da8677'
};

let screen = {
	INTENT_COLORS: INTENT_COLORS
};

let define_classes = (ui) => {
	ui.class('base-screen-frame', {
		border: 'rgb(35,59,34),2'
	});
	ui.class('base-screen-block', 'default-panel-inner', {
		top: 3,
		left: 3,
		bottom: 3,
		right: 3
	});
	ui.class('base-screen-header', 'base-screen-block', {
		align: 'top',
		height: 20
	});
	ui.class('base-screen-body', 'base-screen-block', {
		align: 'top',
		top: 24
	});
	ui.class('base-screen-side-frame', 'base-screen-frame', {
		width: 132
	});
	ui.class('base-screen-side-middle-frame', 'base-screen-frame', {
		width: 539
	});
	ui.class('base-screen-frame-title', {
		align: 'center',
		font: 'arialnb.ttf:16',
		color: 'rgb(53,61,115)'
	});
	ui.class('base-screen-frame-text', {
		font: 'arialnb.ttf:14',
		color: 'rgb(59,111,128)'
	});
	ui.class('base-screen-frame-info-text', {
		font: 'arialnb.ttf:14',
		color: 'rgb(42,101,120)'
	});
	ui.class('base-screen-frame-text-important', 'base-screen-frame-text', {
		color: 'rgb(120,164,212)'
	});
	ui.class('base-screen-side-header', 'base-screen-body', {
		left: 3,
		width: 127,
		height: 20
	});
	ui.class('base-screen-side-header-text', {
		font: 'arialnb.ttf:15',
		align: 'center'
	});
	ui.class('base-screen-production-item', {
		background: 'interface.pcx:crop(8, 236, 31, 259)',
		align: 'top left',
		width: 132,
		height: 105,
		border: 'transparent',
		_hover: {
			border: '#4d628d'
		}
	});
	ui.class('base-screen-production-item-active', 'base-screen-production-item', {
		background: 'interface.pcx:crop(86, 236, 109, 259)',
		border: 'white',
		_hover: {
			border: 'white'
		}
	});
	ui.class('base-screen-production-title', {
		align: 'top center',
		top: 7,
		font: 'arialnb.ttf:15'
	});
	ui.class('base-screen-production-preview', {
		align: 'center',
		width: 50,
		height: 50
	});
	ui.class('base-screen-production-preview-unit', 'base-screen-production-preview', {
		align: 'top center',
		width: 100,
		top: 20
	});
	ui.class('base-screen-production-footer', {
		align: 'bottom center',
		font: 'arialnb.ttf:13',
		color: 'rgb(68,133,145)'
	});
	ui.class('base-screen-production-eta', 'base-screen-production-footer', {
		bottom: 16
	});
	ui.class('base-screen-production-hint', 'base-screen-production-footer', {
		bottom: 5
	});
};

// The kind of cell i of a grid that is filled so far and gains pending a turn.
screen.cell_kind = (i, filled, pending) => {
	if (i < filled) {
		if (pending < 0 && i >= filled + pending) {
			return 'deficit';
		}
		return 'full';
	}
	if (i < filled + pending) {
		return 'pending';
	}
	return 'empty';
};

// Turns until a grid of rows x columns cells fills, 0 when it never does.
screen.turns_to_go = (columns, rows, filled, pending) => {
	if (pending <= 0) {
		return 0;
	}
	return #ceil(#to_float(rows * columns - filled) / #to_float(pending));
};

// The classes of a panel's cells, named after its cell class: each row
// gives the ending of one class, the ending of the class it extends ('' for
// the cell class itself) and its own properties.
screen.define_cells = (ui, cell_class, rows) => {
	for (row of rows) {
		let extended = cell_class;
		if (row[1] != '') {
			extended = cell_class + '-' + row[1];
		}
		ui.class(cell_class + '-' + row[0], extended, row[2]);
	}
};

screen.set_cells = (total_width, total_height, columns, rows, filled, pending, cells_el, cell_baseclass, label_el, f_label) => {
	cells_el.clear();
	let cell_width = #floor(#to_float(total_width) / #to_float(columns));
	let cell_height = #floor(#to_float(total_height) / #to_float(rows));
	screen.ui.class(cell_baseclass).set({ width: cell_width - 1, height: cell_height - 1 });
	let left = (total_width - columns * cell_width) / 2;
	let top = (total_height - rows * cell_height) / 2;
	let i = 0;
	let row = 0;
	while (row < rows) {
		let column = 0;
		while (column < columns) {
			cells_el.panel({
				class: cell_baseclass + '-' + screen.cell_kind(i, filled, pending),
				left: left + column * cell_width + 1,
				top: top + row * cell_height + 1
			});
			i++;
			column++;
		}
		row++;
	}
	label_el.text = f_label(screen.turns_to_go(columns, rows, filled, pending));
};

// Every section but those that stay during the production choice.
let for_hidden_sections = (f) => {
	for (name of section_names) {
		if (!#is_defined(kept_sections[name])) {
			f(screen.sections[name]);
		}
	}
};

screen.show_production_selection = () => {
	if (!screen.production_selection_visible) {
		for_hidden_sections((section) => {
			section.body.hide();
		});
		screen.sections.buttons.show_production_selection();
		screen.sections.production_selection.show();
		screen.production_selection_visible = true;
	}
};

screen.hide_production_selection = () => {
	if (screen.production_selection_visible) {
		screen.production_selection_visible = false;
		screen.sections.production_selection.hide();
		screen.sections.buttons.show_default();
		for_hidden_sections((section) => {
			section.body.show();
		});
	}
};

screen.init = (p) => {
	screen.p = p;
	screen.ui = p.ui;
	screen.game = p.game;
	screen.sections = {};
	screen.is_open = false;
	screen.base_id = null;
	screen.production_selection_visible = false;
	define_classes(p.ui);
	return p.create('', 680, 442, (body, answer) => {
		screen.body = body;
		body.listen(p.game, 'update_base', (e) => {
			if (screen.is_open && e.base.id == screen.base_id) {
				screen.set({ base: e.base });
			}
		});
		// Built by assignment: an object literal would store copies.
		let context = {};
		context.body = body;
		context.root = p.root;
		context.ui = p.ui;
		context.game = p.game;
		context.hide = p.hide;
		context.modules = p.modules;
		context.INTENT_COLORS = INTENT_COLORS;
		context.utils = {};
		context.utils.set_cells = screen.set_cells;
		context.utils.define_cells = screen.define_cells;
		context.utils.show_production_selection = screen.show_production_selection;
		context.utils.hide_production_selection = screen.hide_production_selection;
		for (name of section_names) {
			let section = #include('base_screen/' + name);
			section.body = section.init(context);
			screen.sections[name] = section;
		}
		context.sections = screen.sections;
	});
};

screen.set = (data) => {
	let base = data.base;
	let game = screen.game;
	let sections = screen.sections;
	screen.base_id = base.id;
	let intake = base.get_intake();
	let consumption = base.get_consumption();
	let minerals_per_turn = intake.MINERALS - consumption.MINERALS;
	screen.hide_production_selection();
	let pending_growth = game.get('f_base_get_pending_growth');
	// A base that has stored no nutrients yet has none.
	let filled = base.get('accumulated_nutrients');
	if (!#is_defined(filled) || filled == null) {
		filled = 0;
	}
	sections.nutrients.set({
		rows: base.get_size() + 1,
		columns: game.get('map_growth_base'),
		filled: filled,
		pending: pending_growth(base)
	});
	// A base whose player has left has no owner.
	let owner = base.get_owner();
	let faction = undefined;
	if (#is_defined(owner) && owner != null) {
		faction = owner.get_faction();
	}
	if (#is_defined(faction) && faction.is_progenitor) {
		sections.economy.set_energy_grid({});
	} else {
		sections.economy.set_commerce({});
	}
	sections.game_state.set({ year: game.get_year(), energy: 0, ecodamage: 0 });
	let names = [];
	let facilities = base.get_facilities();
	for (key in facilities) {
		let name = facilities[key].name;
		names :+ name;
	}
	sections.facilities.set(names);
	sections.resources.set({
		nutrients: { profit: intake.NUTRIENTS, loss: consumption.NUTRIENTS },
		minerals: { profit: intake.MINERALS, loss: consumption.MINERALS },
		energy: { profit: intake.ENERGY, loss: consumption.ENERGY }
	});
	let energy_allocation = game.get('f_base_get_energy_allocation');
	sections.energy.set(energy_allocation(base));
	let with_base = {};
	with_base.base = base;
	sections.middle_area.set(with_base);
	sections.buttons.set(with_base);
	let with_minerals = {};
	with_minerals.base = base;
	with_minerals.minerals_per_turn = minerals_per_turn;
	sections.bottom_bar.set(with_minerals);
	sections.production_selection.set(with_minerals);
};

screen.on_show = () => {
	screen.is_open = true;
	screen.sections.bottom_bar.frame.show();
};

screen.on_hide = () => {
	screen.sections.bottom_bar.frame.hide();
	screen.hide_production_selection();
	screen.is_open = false;
};

return screen;
