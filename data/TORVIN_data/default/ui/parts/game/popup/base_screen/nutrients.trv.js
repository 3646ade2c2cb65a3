// The nutrient box: the base grows by one when it fills.
let titled = #include('frame');
let panel = {};

panel.label_text = (turns, pending) => {
	if (pending > 0) {
		let unit = ' turns';
		if (turns == 1) {
			unit = ' turn';
		}
		return 'Growth: ' + #to_string(turns) + unit;
	}
	if (pending < 0) {
		return 'Hunger!';
	}
	return 'Growth: -stagnant-';
};

panel.init = (c) => {
	let ui = c.ui;
	ui.class('base-screen-nutrients-cell', {});
	c.utils.define_cells(ui, 'base-screen-nutrients-cell', [
		['empty', '', { background: 'interface.pcx:crop(397,22,416,41)' }],
		['pending', 'empty', { border: 'rgb(212,208,116),0' }],
		['full', '', { background: 'interface.pcx:crop(418,22,437,41)' }],
		['deficit', 'full', { border: 'rgb(156,16,16),0' }]
	]);
	panel.set_cells = c.utils.set_cells;
	let frame = c.body.panel({ class: 'base-screen-side-frame', align: 'top left', top: 32, left: 3, height: 154 });
	let body = titled(frame, 'NUTRIENTS');
	panel.cells = body.panel({ left: 6, top: 10, right: 6, bottom: 34 });
	panel.label = body.text({ class: 'base-screen-frame-text', align: 'bottom center', bottom: 12 });
	return frame;
};

panel.set = (data) => {
	let pending = data.pending;
	panel.set_cells(112, 90, data.columns, data.rows, data.filled, pending, panel.cells, 'base-screen-nutrients-cell',
		panel.label, (turns) => {
			return panel.label_text(turns, pending);
		});
};

return panel;
