// The production box: what the base builds, how far it has come and how
// long it still takes. A press opens the production choice.
let COLUMNS = 8;

let part = {};

// The time text under the box for the turns the grid still needs.
part.time_text = (minerals_per_turn, turns) => {
	if (minerals_per_turn <= 0) {
		return 'No Minerals';
	}
	if (turns > 0) {
		return #to_string(turns) + ' TURNS';
	}
	return 'COMPLETE';
};

part.init = (c) => {
	let ui = c.ui;
	ui.class('base-screen-bottombar-production-cell', {});
	c.utils.define_cells(ui, 'base-screen-bottombar-production-cell', [
		['empty', '', { background: 'interface.pcx:crop(397,43,416,62)' }],
		['pending', 'empty', { border: 'rgb(231,235,231),0' }],
		['full', '', { background: 'interface.pcx:crop(418,43,437,62)' }]
	]);
	part.colors = c.INTENT_COLORS;
	part.set_cells = c.utils.set_cells;
	let frame = c.body.panel({ class: 'base-screen-frame', align: 'top left', top: 59, bottom: 7, left: 6, width: 129 });
	let inner = frame.panel({ class: 'default-panel-inner' });
	part.picture = inner.surface({ align: 'top center', top: 20, width: 40, height: 40 });
	part.title = inner.text({ class: 'base-screen-frame-title', align: 'top center', top: 64, text: 'NOTHING' });
	part.cells = inner.panel({ align: 'top center', left: 6, right: 6, top: 85 });
	part.time = inner.text({ class: 'base-screen-frame-text', align: 'bottom center', bottom: 20 });
	inner.on('mousedown', (e) => {
		c.utils.show_production_selection();
		return true;
	});
	part.el = frame;
};

part.set = (data) => {
	let base = data.base;
	let minerals_per_turn = data.minerals_per_turn;
	let production = base.get_production();
	let color = part.colors[production.intent];
	if (production.type == 'unit') {
		// Unit pictures are wider, and not tinted.
		part.picture.background = production.texture + ':stretch';
		part.picture.width = 100;
		part.picture.height = 50;
		part.picture.top = 0;
	} else {
		part.picture.background = production.texture + ':tint(' + color + ',1.0):stretch';
		part.picture.width = 40;
		part.picture.height = 40;
		part.picture.top = 20;
	}
	part.title.text = production.name;
	part.title.color = color;
	if (#is_defined(production.cost)) {
		part.cells.show();
		part.time.show();
		let filled = base.get('accumulated_minerals');
		if (!#is_defined(filled) || filled == null) {
			filled = 0;
		}
		// A cost short of a whole row still gets one.
		let rows = production.cost / COLUMNS;
		if (rows < 1) {
			rows = 1;
		}
		part.set_cells(108, 60, COLUMNS, rows, filled, minerals_per_turn, part.cells,
			'base-screen-bottombar-production-cell', part.time, (turns) => {
				return part.time_text(minerals_per_turn, turns);
			});
	} else {
		part.cells.hide();
		part.time.hide();
	}
};

return part;
