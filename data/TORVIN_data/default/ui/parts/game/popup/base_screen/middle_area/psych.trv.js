// The psych page has nothing to show yet.
let page = {};

page.init = (c) => {
	page.el = c.area.panel({ class: 'base-screen-middle-area' });
};

return page;
