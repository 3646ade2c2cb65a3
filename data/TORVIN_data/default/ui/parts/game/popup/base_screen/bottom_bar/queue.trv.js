// The production queue: up to eight entries.
let SLOTS = 8;

let part = {};

part.init = (c) => {
	let panel = c.body.panel({ class: 'default-panel', align: 'top left', top: 59, bottom: 7, left: 137, width: 106 });
	panel.button({ class: 'game-popup-button', align: 'top', top: 2, left: 2, right: 2, text: 'QUEUE' });
	part.list = panel.listview({
		class: 'default-panel-inner',
		top: 24,
		bottom: 45,
		left: 3,
		right: 3,
		itemsize: 14,
		padding: 5,
		has_hscroll: false,
		has_vscroll: false
	});
	panel.button({ class: 'game-popup-button', align: 'bottom', bottom: 23, left: 2, right: 2, text: 'CHANGE' });
	panel.button({ class: 'game-popup-button', align: 'bottom', bottom: 2, left: 2, right: 2, text: 'HURRY' });
	part.el = panel;
};

part.set = (entries) => {
	part.list.clear();
	let count = 0;
	for (entry of entries) {
		if (count < SLOTS) {
			part.list.text({ class: 'base-screen-frame-text', text: entry });
			count++;
		}
	}
	while (count < SLOTS) {
		part.list.text({ class: 'base-screen-frame-text', text: 'Empty Slot' });
		count++;
	}
};

return part;
