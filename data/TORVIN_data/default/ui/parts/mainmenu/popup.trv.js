// The menu's window view: a modal window with a body that the step fills
// and an optional row of buttons.
let register = #include('manager');

return (m) => {
	let view = {};
	let manager = register('popup', view);
	let window = null;

	let remove_window = () => {
		if (window != null) {
			window.remove();
			window = null;
		}
	};

	let add_button = (footer, button) => {
		let element = footer.button(button.style + { class: 'popup-button' });
		element.on('click', (e) => {
			button.onclick(e);
			return true;
		});
	};

	view.manager = manager;

	view.show = (data) => {
		manager.push('popup', data);
		remove_window();
		let has_buttons = #is_defined(data.buttons);
		if (has_buttons) {
			has_buttons = !#is_empty(data.buttons);
		}
		window = m.root.window({
			class: 'window',
			title: data.title,
			width: data.width,
			height: data.height,
			blocker: 'transparent'
		});
		let body_class = 'popup-body popup-body-noheader';
		if (!has_buttons) {
			body_class += ' popup-body-nofooter';
		}
		let body = window.panel({ class: body_class });
		data.generator(body);
		if (has_buttons) {
			let footer = window.panel({ class: 'popup-footer' });
			for (button of data.buttons) {
				add_button(footer, button);
			}
		}
		window.on('keydown', (e) => {
			if (e.code == 'ESCAPE' && #is_empty(e.modifiers)) {
				view.back();
				return true;
			}
			return false;
		});
		return {};
	};

	view.back = () => {
		remove_window();
		manager.pop(m, true);
	};

	view.error = (text, cb) => {
		view.show({
			title: 'ERROR',
			width: 400,
			height: 120,
			generator: (body) => {
				body.text({ class: 'popup-text', align: 'center', text: text });
			},
			buttons: [
				{
					style: { text: 'OK', align: 'center', is_ok: true, is_cancel: true },
					onclick: (e) => {
						if (#is_defined(cb)) {
							cb();
						} else {
							let config = m.torvin.config;
							if (#is_defined(config.quickstart) || #is_defined(config.host) || #is_defined(config.join)) {
								m.torvin.exit();
							} else {
								view.back();
							}
						}
					}
				}
			]
		});
	};

	view.hide = () => {
		remove_window();
		manager.close(m);
	};

	return view;
};
