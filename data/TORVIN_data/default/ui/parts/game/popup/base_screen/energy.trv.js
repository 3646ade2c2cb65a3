// How the base's energy is split between economy, labs and psych.
let ROWS = ['economy', 'labs', 'psych'];
let ROW_TOPS = { economy: 5, labs: 26, psych: 47 };
let COLORS = {
	economy: 'rgb(232,212,140)',
	labs: 'rgb(216,224,235)',
	psych: 'rgb(116,192,160)'
};

let panel = {};

let padded = (value) => {
	return #pad(#to_string(value), 'left', 3, ' ');
};

// The texts of one row: percentage, value, bonus and total.
panel.row_texts = (entry) => {
	return [
		padded(#round(entry.allocation * 100.0)) + '%',
		padded(entry.value),
		padded(entry.bonus),
		padded(entry.value + entry.bonus)
	];
};

panel.init = (c) => {
	let ui = c.ui;
	ui.class('base-screen-energy-percentage-header', 'base-screen-side-header', {
		left: 131,
		width: 44
	});
	ui.class('base-screen-energy-data-text', 'base-screen-side-header-text', {
		align: 'top left'
	});
	let frame = c.body.panel({ class: 'base-screen-side-middle-frame', align: 'top right', top: 350, right: 3, height: 89 });
	let header = frame.panel({ class: 'base-screen-header' });
	header.text({ class: 'base-screen-side-header-text', color: 'rgb(224,156,28)', text: 'ENERGY ALLOCATION' });
	let data = frame.panel({ class: 'base-screen-body', align: 'bottom right', width: 360, height: 62 });
	let area = data.panel({ align: 'center', width: 200 });
	panel.texts = {};
	for (row of ROWS) {
		let top = ROW_TOPS[row];
		let color = COLORS[row];
		let side = frame.panel({ class: 'base-screen-side-header', top: top + 19 });
		side.text({ class: 'base-screen-side-header-text', color: color, text: #uppercase(row) });
		let percentage = frame.panel({ class: 'base-screen-energy-percentage-header', top: top + 19 });
		// The data rows lie in the data area, which starts below the header.
		let data_top = top - 5;
		area.text({ class: 'base-screen-frame-info-text', top: data_top, left: 32, text: 'ENERGY +' });
		area.text({ class: 'base-screen-frame-info-text', top: data_top, left: 120, text: 'BONUS =' });
		let texts = {};
		texts.percentage = percentage.text({ class: 'base-screen-side-header-text', color: color });
		texts.value = area.text({ class: 'base-screen-energy-data-text', color: color, top: data_top, left: 7 });
		texts.bonus = area.text({ class: 'base-screen-energy-data-text', color: color, top: data_top, left: 94 });
		texts.total = area.text({ class: 'base-screen-energy-data-text', color: color, top: data_top, left: 176 });
		panel.texts[row] = texts;
	}
	return frame;
};

panel.set = (data) => {
	for (row in data) {
		let texts = panel.texts[row];
		if (#is_defined(texts)) {
			let values = panel.row_texts(data[row]);
			texts.percentage.text = values[0];
			texts.value.text = values[1];
			texts.bonus.text = values[2];
			texts.total.text = values[3];
		}
	}
};

return panel;
