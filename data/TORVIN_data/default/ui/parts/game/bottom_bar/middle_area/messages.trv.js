// The messages page: the latest fifty messages, newest last.
let page = {};

page.init = (ui, frame) => {
	ui.class('bottombar-messages-line', {
		color: 'rgb(184, 192, 96)',
		font: 'arialnb.ttf:16'
	});
	page.el = frame.listview({
		class: 'bottombar-panel-inner bottombar-panel-page',
		itemsize: 17,
		max_items: 50,
		padding: 3,
		vscroll_class: 'default-scroll-v'
	});
	page.button = frame.button({ class: 'bottombar-panel-page-button', text: 'M', align: 'top right', top: 5, right: 5 });
};

page.add = (text) => {
	page.el.text({ class: 'bottombar-messages-line', text: text });
};

return page;
