// Windows, popups, lists and buttons in the legacy game's look.
let panel_texture = 'interface.pcx:crop(86, 353, 109, 376)';
let header_texture = 'interface.pcx:crop(86,  314, 109, 337)';
let pressed_texture = 'interface.pcx:crop(68,  170, 134, 187)';
let frame = 'rgb(73, 108, 61)';
let text_color = 'rgb(109, 126, 178)';
// The pressed look of buttons, also the look of a selected list button.
let pressed = () => {
	return {
		color: 'rgb(13, 23, 36)',
		background: pressed_texture,
		border: 'rgb(120, 164, 212),2'
	};
};

return (ui) => {
	ui.class('popup', {
		background: panel_texture,
		border: frame + ',2',
		align: 'center'
	});
	ui.class('window', 'popup', {
		header_border: frame + ',1',
		header_height: 23,
		header_font: 'arialnb.ttf:19',
		header_color: text_color,
		header_background: header_texture
	});
	ui.class('popup-footer', {
		align: 'bottom',
		bottom: 3,
		left: 3,
		right: 3,
		height: 23
	});
	ui.class('popup-header', {
		background: header_texture,
		border: frame + ',1',
		align: 'top',
		top: 3,
		left: 3,
		right: 3,
		height: 23
	});
	ui.class('popup-panel-header', 'popup-header', {
		top: 0,
		left: 0,
		right: 0,
		height: 20
	});
	ui.class('popup-header-text', {
		font: 'arialnb.ttf:19',
		color: text_color,
		align: 'top center',
		top: 2,
		transform: 'uppercase'
	});
	ui.class('popup-panel-header-text', 'popup-header-text', {
		font: 'arialnb.ttf:17',
		top: 3
	});
	ui.class('popup-panel', {
		border: frame + ',1',
		align: 'top left',
		top: 3,
		left: 3,
		right: 3,
		bottom: 3
	});
	ui.class('popup-body', 'popup-panel', {
		top: 28,
		bottom: 28
	});
	ui.class('popup-panel-body', 'popup-panel', {
		top: 20,
		left: 0,
		right: 0,
		bottom: 0
	});
	ui.class('popup-panel-body-noheader', 'popup-panel-body', {
		top: 0
	});
	ui.class('popup-body-noheader', {
		top: 3
	});
	ui.class('popup-body-nofooter', {
		bottom: 3
	});
	ui.class('popup-text', {
		color: text_color,
		font: 'arialnb.ttf:18'
	});
	ui.class('popup-panel-text', 'popup-text', {
		font: 'arialnb.ttf:17'
	});
	ui.class('popup-button-base', {
		background: 'interface.pcx:crop(68, 149, 134, 166)',
		color: 'rgb(13, 23, 36)',
		border: 'transparent,2',
		_hover: {
			color: 'rgb(164, 176, 232)',
			border: 'rgb(120, 164, 212),2'
		},
		_active: pressed()
	});
	ui.class('popup-button', 'popup-button-base', {
		width: 230,
		height: 21,
		font: 'arialnb.ttf:18',
		transform: 'uppercase',
		sound: 'ok.wav',
		volume: 0.5
	});
	ui.class('popup-list-button', 'popup-button-base', {
		height: 19,
		font: 'arialnb.ttf:17',
		_selected: pressed()
	});
	ui.class('popup-list-select', {
		height: 21,
		itemheight: 21,
		itempadding: 0,
		itemclass: 'popup-list-select-item'
	});
	ui.class('popup-list-select-item', {
		height: 21,
		font: 'arialnb.ttf:18',
		color: 'rgb(144, 184, 228)',
		border: 'rgb(60, 82, 106),2',
		background: panel_texture,
		_hover: {
			color: 'rgb(164, 214, 248)',
			border: 'rgb(120, 164, 212),2'
		},
		_selected: {
			color: 'rgb(184, 238, 255)',
			border: 'rgb(130, 178, 232),2'
		},
		_highlight: {
			color: 'white',
			border: 'white'
		}
	});
	ui.class('popup-input', {
		background: panel_texture,
		color: 'rgb(159, 196, 198)',
		border: 'rgb(60, 82, 106),2',
		height: 23,
		font: 'arialnb.ttf:18'
	});
	ui.class('popup-list', {
		background: panel_texture,
		border: 'rgb(60, 82, 106),2',
		padding: 3,
		itemsize: 20,
		scroll_type: 'vertical',
		vscroll_class: 'default-scroll-v',
		autoscroll: true,
		has_hscroll: false
	});
	ui.class('popup-list-line', {
		color: 'rgb(159, 196, 198)',
		font: 'arialnb.ttf:18'
	});
};
