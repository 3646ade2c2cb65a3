// The message and info area in the middle of the bar: pages switched by the
// buttons on its right edge.
let page_names = ['messages', 'info_panels'];

let section = {};

// A page's button, bound to its own page.
let bind_page = (page) => {
	page.button.on('on', (e) => {
		page.el.show();
		if (#is_defined(page.on_show)) {
			page.on_show();
		}
		return true;
	});
	page.button.on('off', (e) => {
		page.el.hide();
		return true;
	});
};

section.init = (pp) => {
	let ui = pp.ui;
	ui.class('bottombar-panel-page-button', 'bottombar-panel-button', {
		width: 21,
		height: 21,
		font: 'arialnb.ttf:17',
		color: 'black'
	});
	ui.class('bottombar-panel-page', {
		left: 3,
		top: 3,
		bottom: 3,
		right: 30
	});
	let frame = pp.el.panel({ class: 'bottombar-panel', left: 263, top: 69, right: 263, bottom: 86 });
	section.frame = frame;
	section.pages = {};
	let first = true;
	for (name of page_names) {
		let page = #include('middle_area/' + name);
		page.init(ui, frame);
		page.button.group = 'pages';
		if (first) {
			page.button.active = true;
			first = false;
		} else {
			page.el.hide();
		}
		bind_page(page);
		section.pages[name] = page;
	}
};

section.process_message = (text) => {
	section.pages.messages.add(text);
};

return section;
