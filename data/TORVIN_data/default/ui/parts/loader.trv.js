// At most one loader window; its state lasts one set-up of the interface.
return (m) => {
	m.ui.class('nebu-loader', {
		width: 300,
		height: 120,
		background: 'interface.pcx:crop(86, 353, 109, 376)',
		border: 'rgb(35, 59, 34)',
		header_height: 22,
		header_font: 'arialnb.ttf:18',
		header_background: 'interface.pcx:crop(86, 314, 109, 337)',
		header_border: 'rgb(35, 59, 34),2',
		header_color: 'rgb(109, 126, 178)',
		header_padding: 3,
		header_transform: 'uppercase',
		blocker: 'transparent',
		title: 'Loading'
	});
	m.ui.class('nebu-loader-text', {
		align: 'center',
		color: 'rgb(109, 126, 178)',
		font: 'arialnb.ttf:21'
	});
	let window = null;
	let text = null;
	m.ui.on('loader_show', (e) => {
		if (window == null) {
			// Over the game's interface, which stays while a game is left,
			// so that its bars take no clicks meanwhile; under the error
			// window.
			window = m.root.window({ class: 'nebu-loader', zindex: 0.9 });
			text = window.text({ class: 'nebu-loader-text' });
		}
	});
	m.ui.on('loader_text', (e) => {
		if (window != null) {
			text.text = e.text;
		}
	});
	m.ui.on('loader_hide', (e) => {
		if (window != null) {
			window.remove();
			window = null;
			text = null;
		}
	});
};
