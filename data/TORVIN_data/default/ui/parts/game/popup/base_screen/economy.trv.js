// The economy panel: its header names the base's kind of economy.
let panel = {};

panel.init = (c) => {
	let frame = c.body.panel({ class: 'base-screen-side-frame', align: 'top left', top: 188, left: 3, height: 194 });
	let header = frame.panel({ class: 'base-screen-header' });
	panel.header = header.text({ class: 'base-screen-frame-title', text: 'COMMERCE' });
	let body = frame.panel({ class: 'base-screen-body' });
	body.text({ class: 'base-screen-frame-title', text: 'NONE' });
	return frame;
};

panel.set_commerce = (data) => {
	panel.header.text = 'COMMERCE';
};

panel.set_energy_grid = (data) => {
	panel.header.text = 'ENERGY GRID';
};

return panel;
