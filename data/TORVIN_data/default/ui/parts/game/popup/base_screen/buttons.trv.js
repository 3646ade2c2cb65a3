// The buttons under the base screen: leaving it, or confirming and
// cancelling a production choice.
let panel = {};

let add = (properties, handler) => {
	let button = panel.frame.button(properties + { class: 'base-screen-popup-bottom-button' });
	if (handler != null) {
		button.on('click', (e) => {
			handler();
			return true;
		});
	}
	panel.buttons :+ button;
};

panel.init = (c) => {
	c.ui.class('base-screen-popup-bottom-button', 'game-popup-button', {
		top: 3,
		bottom: 3,
		width: 210
	});
	panel.c = c;
	panel.buttons = [];
	panel.frame = c.body.panel({ class: 'base-screen-frame', align: 'bottom center', width: 428, height: 28, bottom: 0 - 32 });
	panel.show_default();
	return panel.frame;
};

panel.set = (data) => {
	panel.base = data.base;
};

panel.hide_buttons = () => {
	for (button of panel.buttons) {
		button.remove();
	}
	panel.buttons = [];
};

panel.show_default = () => {
	panel.hide_buttons();
	add({ align: 'left', left: 3, width: 210, text: 'RENAME' }, null);
	add({ align: 'right', right: 3, width: 210, is_ok: true, is_cancel: true, text: 'OK' }, () => {
		panel.c.hide();
	});
};

panel.show_production_selection = () => {
	panel.hide_buttons();
	add({ align: 'left', left: 3, width: 104, text: 'HELP' }, null);
	add({ align: 'left', left: 109, width: 104, text: 'WORKSHOP' }, null);
	add({ align: 'left', left: 215, width: 104, is_ok: true, text: 'OK' }, () => {
		panel.c.sections.production_selection.submit();
	});
	add({ align: 'left', left: 321, width: 104, is_cancel: true, text: 'CANCEL' }, () => {
		panel.c.sections.production_selection.reset();
		panel.c.utils.hide_production_selection();
	});
};

return panel;
