// The error window over a darkened screen. Scripts raise it through
// torvin.ui.error; the application raises "error_popup" for errors of a
// running game.
return (m) => {
	let show = (text, on_close) => {
		let window = m.root.window({
			class: 'window',
			title: 'ERROR',
			width: 440,
			height: 120,
			blocker: 'rgba(0, 0, 0, 120)'
		});
		window.text({ class: 'popup-text', align: 'top center', top: 30, text: text });
		let footer = window.panel({ class: 'popup-footer' });
		let button = footer.button({ class: 'popup-button', text: 'OK', align: 'center' });
		let close = () => {
			window.remove();
			return on_close();
		};
		button.on('click', (e) => {
			return close();
		});
		// Every key stays with the window while it is open.
		button.on('keydown', (e) => {
			if (e.code == 'ENTER' || (e.code == 'ESCAPE' && #is_empty(e.modifiers))) {
				return close();
			}
			return true;
		});
	};
	m.ui.on('error', (e) => {
		show(e.error, e.on_close);
	});
	m.ui.on('error_popup', (e) => {
		show(e.text, () => {
			e.on_close();
			return true;
		});
	});
};
