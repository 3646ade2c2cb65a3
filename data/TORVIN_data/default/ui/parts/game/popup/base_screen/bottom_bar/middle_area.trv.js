// The base's name and its population.
let POP_SPACING = 40;

let part = {};

part.init = (c) => {
	let ui = c.ui;
	ui.class('base-screen-bottombar-arrow', {
		width: 20,
		height: 35,
		top: 3,
		sound: 'ok.wav'
	});
	ui.class('base-screen-bottombar-arrow-left', 'base-screen-bottombar-arrow', {
		align: 'top left',
		left: 3,
		background: 'interface.pcx:crop(290,64,309,98)',
		_hover: {
			background: 'interface.pcx:crop(290,100,309,134)'
		},
		_active: {
			background: 'interface.pcx:crop(290,136,309,170)'
		}
	});
	ui.class('base-screen-bottombar-arrow-right', 'base-screen-bottombar-arrow', {
		align: 'top right',
		right: 3,
		background: 'interface.pcx:crop(311,64,330,98)',
		_hover: {
			background: 'interface.pcx:crop(311,100,330,134)'
		},
		_active: {
			background: 'interface.pcx:crop(311,136,330,170)'
		}
	});
	ui.class('base-screen-bottombar-pop', {
		width: 38,
		height: 48,
		align: 'left',
		top: 3,
		bottom: 3
	});
	ui.class('base-screen-bottombar-nsbtn', {
		align: 'center',
		width: 48,
		height: 48,
		sound: 'ok.wav',
		background: 'interface.pcx:crop(332,1,379,48)',
		_hover: {
			background: 'interface.pcx:crop(332,50,379,97)'
		},
		_active: {
			background: 'interface.pcx:crop(332,99,379,146)'
		}
	});
	part.ui = ui;
	part.game = c.game;
	let panel = c.body.panel({ class: 'default-panel', border: 'transparent', left: 263, top: 69, right: 263, bottom: 86 });
	let header = panel.panel({ class: 'default-panel', align: 'top', top: 2, left: 4, right: 4, height: 41 });
	let inner = header.panel({ class: 'default-panel-inner', top: 3, bottom: 3, left: 25, right: 25 });
	part.name = inner.text({
		align: 'top center',
		top: 3,
		font: 'arialnb.ttf:28',
		color: 'rgb(137,166,166)',
		transform: 'uppercase'
	});
	header.button({ class: 'base-screen-bottombar-arrow-left' });
	header.button({ class: 'base-screen-bottombar-arrow-right' });
	part.pops = panel.panel({ class: 'default-panel', align: 'bottom', bottom: 2, left: 4, right: 60, height: 54 });
	let ns = panel.panel({ class: 'default-panel', width: 54, height: 54, align: 'bottom right', bottom: 2, right: 4 });
	ns.button({ class: 'base-screen-bottombar-nsbtn' });
	part.el = panel;
};

// The class of a population unit's picture; variant 0 stands in for one the
// owner has no picture of, and a kind without pictures (a base whose player
// has left has no owner to see any) keeps its place without one.
part.pop_class = (renders, type, variant) => {
	let pictures = renders[type];
	if (!#is_defined(pictures) || #is_empty(pictures)) {
		return 'base-screen-bottombar-pop';
	}
	if (variant < 0 || variant >= #sizeof(pictures)) {
		variant = 0;
	}
	return 'base-screen-bottombar-pop-' + type + '-' + #to_string(variant);
};

part.set = (data) => {
	part.name.text = data.name;
	let renders = {};
	if (#is_defined(data.owner) && data.owner != null) {
		renders = part.game.get_bm().get_pop_renders(data.owner);
	}
	for (type in renders) {
		let index = 0;
		for (picture of renders[type]) {
			let style = part.ui.class('base-screen-bottombar-pop-' + type + '-' + #to_string(index));
			style.extend('base-screen-bottombar-pop');
			style.set({ background: picture });
			index++;
		}
	}
	part.pops.clear();
	let left = 3;
	for (pop of data.pops) {
		let type = pop.get_type();
		let pop_class = part.pop_class(renders, type, pop.variant);
		part.pops.surface({ class: pop_class, left: left });
		left += POP_SPACING;
	}
};

return part;
