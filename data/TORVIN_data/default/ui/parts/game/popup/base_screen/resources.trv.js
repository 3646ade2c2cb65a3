// Intake, consumption and surplus of the three resources, as bars of cells
// and as numbers.
let CELLS = 58;
let CELL_SPACING = 5;
let RESOURCES = ['nutrients', 'minerals', 'energy'];
let COLORS = {
	nutrients: 'rgb(116,156,56)',
	minerals: 'rgb(144,184,228)',
	energy: 'rgb(224,156,28)'
};
// The pictures of the loss and the profit cells.
let CELL_PICTURES = {
	nutrients: ['interface.pcx:crop(397,22,417,41)', 'interface.pcx:crop(418,22,438,41)'],
	minerals: ['interface.pcx:crop(397,43,417,62)', 'interface.pcx:crop(418,43,438,62)'],
	energy: ['interface.pcx:crop(397,1,417,20)', 'interface.pcx:crop(418,1,438,20)']
};
let LABEL_PLACES = {
	nutrients: { align: 'top left', top: 4 },
	minerals: { align: 'center left' },
	energy: { align: 'bottom left', bottom: 4 }
};

let panel = {};

let padded = (value) => {
	return #pad(#to_string(value), 'left', 3, '0');
};

// The cell kind endings of a resource's bar.
panel.cell_endings = (profit, loss) => {
	let surplus = profit - loss;
	let endings = [];
	let i = 0;
	while (i < CELLS) {
		if (i < loss) {
			endings :+ '-loss';
		} else if (surplus > 0 && i >= CELLS - surplus) {
			endings :+ '-profit';
		} else {
			endings :+ '';
		}
		i++;
	}
	return endings;
};

panel.labels = (profit, loss) => {
	let surplus = profit - loss;
	let right = '000';
	if (surplus > 0) {
		right = '+' + padded(surplus);
	} else if (surplus < 0) {
		right = '-' + padded(0 - surplus);
	}
	return [padded(profit) + ' - ' + padded(loss), right];
};

panel.init = (c) => {
	let ui = c.ui;
	ui.class('base-screen-resources-cell', {
		width: 4,
		height: 9,
		background: 'rgb(53,61,115)'
	});
	c.utils.define_cells(ui, 'base-screen-resources-cell', [
		['nutrients', '', { align: 'left top' }],
		['minerals', '', { align: 'left center' }],
		['energy', '', { align: 'left bottom' }]
	]);
	for (resource of RESOURCES) {
		let pictures = CELL_PICTURES[resource];
		c.utils.define_cells(ui, 'base-screen-resources-cell-' + resource, [
			['loss', '', { background: pictures[0] }],
			['profit', '', { background: pictures[1] }]
		]);
	}
	ui.class('base-screen-resources-label-left', 'base-screen-side-header-text', { left: 6 });
	ui.class('base-screen-resources-label-right', 'base-screen-side-header-text', { left: 359 });

	let frame = c.body.panel({ class: 'base-screen-side-middle-frame', align: 'top right', top: 259, right: 3, height: 89 });
	let top = 3;
	for (resource of RESOURCES) {
		let header = frame.panel({ class: 'base-screen-side-header', top: top });
		header.text({ class: 'base-screen-side-header-text', color: COLORS[resource], text: #uppercase(resource) });
		top += 21;
	}
	let body = frame.panel({ class: 'base-screen-body', left: 132, top: 3, right: 3, bottom: 24 });
	panel.cells = body.panel({ left: 66, right: 90, top: 6, bottom: 5 });
	panel.left_labels = {};
	panel.right_labels = {};
	for (resource of RESOURCES) {
		let place = LABEL_PLACES[resource] + { color: COLORS[resource] };
		panel.left_labels[resource] = body.text(place + { class: 'base-screen-resources-label-left' });
		panel.right_labels[resource] = body.text(place + { class: 'base-screen-resources-label-right' });
	}
	let info = frame.panel({ class: 'base-screen-body', align: 'bottom', left: 3, right: 3, bottom: 3, height: 20 });
	let intake = info.panel({ align: 'left', width: 442 });
	intake.text({ class: 'base-screen-frame-info-text', align: 'center', text: 'INTAKE - CONSUMPTION' });
	let surplus = info.panel({ align: 'right', width: 80 });
	surplus.text({ class: 'base-screen-frame-info-text', align: 'left center', text: '= SURPLUS' });
	return frame;
};

panel.set = (data) => {
	panel.cells.clear();
	for (resource of RESOURCES) {
		let values = data[resource];
		let base_class = 'base-screen-resources-cell-' + resource;
		let left = 0;
		for (ending of panel.cell_endings(values.profit, values.loss)) {
			panel.cells.surface({ class: base_class + ending, left: left });
			left += CELL_SPACING;
		}
		let labels = panel.labels(values.profit, values.loss);
		panel.left_labels[resource].text = labels[0];
		panel.right_labels[resource].text = labels[1];
	}
};

return panel;
