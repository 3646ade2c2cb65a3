// The middle of the base screen: pages switched by the buttons below them.
let page_names = ['resource', 'support', 'psych'];
let BUTTON_SPACING = 134;

let panel = {};

// A page's button, bound to its own page.
let bind_page = (button, page) => {
	button.on('on', (e) => {
		page.el.show();
		return true;
	});
	button.on('off', (e) => {
		page.el.hide();
		return true;
	});
};

panel.init = (c) => {
	let ui = c.ui;
	ui.class('base-screen-middle-area', {
		left: 2,
		top: 2,
		right: 2,
		bottom: 2
	});
	ui.class('base-screen-middle-button', 'game-popup-button', {
		width: 132,
		align: 'bottom left',
		bottom: 2,
		height: 20,
		group: 'base-screen-middle-area-buttons'
	});
	let frame = c.body.panel({ class: 'base-screen-frame', align: 'top center', top: 32, width: 404, height: 225 });
	let area = frame.panel({ bottom: 22 });
	// Built by assignment: an object literal would store copies.
	let page_context = {};
	page_context.ui = ui;
	page_context.game = c.game;
	page_context.area = area;
	panel.pages = {};
	let left = 2;
	let first = true;
	for (name of page_names) {
		let page = #include('middle_area/' + name);
		page.init(page_context);
		let button = frame.button({ class: 'base-screen-middle-button', left: left, text: #uppercase(name) });
		if (first) {
			button.active = true;
			first = false;
		} else {
			page.el.hide();
		}
		bind_page(button, page);
		panel.pages[name] = page;
		left += BUTTON_SPACING;
	}
	return frame;
};

panel.set = (data) => {
	panel.pages.resource.set(data);
};

return panel;
