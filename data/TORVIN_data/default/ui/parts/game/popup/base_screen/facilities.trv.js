// The facilities the base has.
let panel = {};

panel.init = (c) => {
	let frame = c.body.panel({ class: 'base-screen-side-frame', align: 'top right', top: 32, right: 3, height: 225 });
	let header = frame.panel({ class: 'base-screen-header' });
	header.text({ class: 'base-screen-frame-title', text: 'BASE FACILITIES' });
	panel.list = frame.listview({ class: 'base-screen-body', itemsize: 17, padding: 4 });
	return frame;
};

panel.set = (names) => {
	panel.list.clear();
	for (name of names) {
		panel.list.text({ class: 'base-screen-frame-text', text: name });
	}
};

return panel;
