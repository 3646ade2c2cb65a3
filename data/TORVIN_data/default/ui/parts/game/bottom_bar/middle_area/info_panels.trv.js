// The info panels page: as many panels of about 210 pixels as fit its width.
let OPTIMAL_SIZE = 210;
let PADDING = 3;

let page = {};

// Count, width and lefts of the panels for a page width, in integers.
page.layout = (width) => {
	let count = (width + PADDING) / OPTIMAL_SIZE;
	if (count < 1) {
		count = 1;
	}
	let panel_width = (width + PADDING) / count - PADDING;
	let lefts = [];
	let left = 0;
	while (#sizeof(lefts) < count) {
		lefts :+ left;
		left += panel_width + PADDING;
	}
	return { width: panel_width, lefts: lefts };
};

page.refresh = (width) => {
	let layout = page.layout(width);
	let count = #sizeof(layout.lefts);
	let index = 0;
	let kept = [];
	for (panel of page.panels) {
		if (index < count) {
			panel.left = layout.lefts[index];
			panel.width = layout.width;
			kept :+ panel;
		} else {
			panel.remove();
		}
		index++;
	}
	while (index < count) {
		kept :+ page.el.panel({ class: 'bottombar-info-panel', left: layout.lefts[index], width: layout.width });
		index++;
	}
	page.panels = kept;
};

page.init = (ui, frame) => {
	ui.class('bottombar-info-panel', 'bottombar-panel-inner', {
		top: 0,
		bottom: 0
	});
	page.panels = [];
	page.el = frame.panel({ class: 'bottombar-panel-page', overflow: 'hidden' });
	page.button = frame.button({
		class: 'bottombar-panel-page-button',
		text: 'I',
		align: 'bottom right',
		bottom: 5,
		right: 5
	});
	page.el.on('resize', (e) => {
		page.refresh(e.width);
		return false;
	});
	page.refresh(page.width());
};

// The page's laid-out width; nothing is laid out before it has one.
page.width = () => {
	let width = page.el.width;
	if (!#is_defined(width)) {
		return 0;
	}
	return width;
};

page.on_show = () => {
	page.refresh(page.width());
};

return page;
