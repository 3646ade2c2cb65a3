// The units the base supports; nothing is listed yet.
let part = {};

part.init = (c) => {
	let panel = c.body.panel({ class: 'default-panel', align: 'bottom right', top: 59, bottom: 6, right: 7, width: 236 });
	let header = panel.panel({ class: 'base-screen-header' });
	header.text({ class: 'base-screen-frame-title', text: 'FORCES SUPPORTED' });
	panel.panel({ class: 'base-screen-body' });
	part.el = panel;
};

return part;
