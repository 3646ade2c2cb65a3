// The system popups use no legacy art: they must work before the legacy
// installation is found.
let foreground = 'rgb(10, 80, 60)';
let background = 'rgb(12, 12, 16)';
let text = 'silver';

return (ui) => {
	ui.class('system-popup', {
		background: background,
		border: foreground
	});
	ui.class('system-popup-header', {
		align: 'top',
		left: 0,
		right: 0,
		height: 24,
		background: foreground
	});
	ui.class('system-popup-header-text', {
		align: 'center',
		color: 'white',
		font: ':24'
	});
	ui.class('system-popup-body', {
		align: 'top',
		left: 1,
		right: 1,
		top: 25,
		bottom: 1,
		background: background
	});
	ui.class('system-popup-text', {
		color: text,
		font: ':16'
	});
	ui.class('system-popup-input', {
		color: text,
		border: text,
		background: 'black',
		font: ':16',
		height: 20
	});
	ui.class('system-popup-button', {
		color: text,
		font: ':22',
		width: 200,
		height: 24,
		border: 'gray',
		_hover: { border: 'white', color: 'white' }
	});
	ui.class('system-popup-button-ok', 'system-popup-button', {
		background: '#002200',
		_hover: { background: '#004400' },
		_active: { background: '#228822' }
	});
	ui.class('system-popup-button-cancel', 'system-popup-button', {
		background: '#220000',
		_hover: { background: '#440000' },
		_active: { background: '#882222' }
	});
};
