// The scroll bar of every scrolling list.
return (ui) => {
	ui.class('default-scroll-from', {
		background: 'icons.pcx:crop(107, 4, 124, 21)',
		_hover: { background: 'icons.pcx:crop(132, 4, 149, 21)' },
		_active: { background: 'icons.pcx:crop(157, 4, 174, 21)' }
	});
	ui.class('default-scroll-to', {
		background: 'icons.pcx:crop(107, 29, 124, 46)',
		_hover: { background: 'icons.pcx:crop(132, 29, 149, 46)' },
		_active: { background: 'icons.pcx:crop(157, 29, 174, 46)' }
	});
	ui.class('default-scroll-slider', {
		background: 'icons.pcx:crop(260, 4, 276, 17)',
		_hover: { background: 'icons.pcx:crop(104, 104, 121, 115)' }
	});
	ui.class('default-scroll-v', {
		scroll_type: 'vertical',
		fromto_size: 18,
		slider_size: 18,
		class_from: 'default-scroll-from',
		class_to: 'default-scroll-to',
		class_slider: 'default-scroll-slider',
		min: 0.0,
		max: 1.0,
		value: 0.0,
		speed: 0.5,
		width: 18,
		top: 3,
		bottom: 3,
		right: 3
	});
};
