// Popups drawn without legacy art, for use before the installation is known.
// They never close themselves: their callers remove them.

// A framed popup in the middle of the screen: [outer panel, body].
let popup = (ui) => {
	let outer = ui.root.panel({
		class: 'system-popup',
		align: 'center',
		width: 500,
		height: 120
	});
	let header = outer.panel({ class: 'system-popup-header' });
	header.text({ class: 'system-popup-header-text', text: 'TORVIN' });
	let body = outer.panel({ class: 'system-popup-body' });
	return [outer, body];
};

// Lines of text with one button that both Enter and Escape press.
let error = (ui, p) => {
	let made = popup(ui);
	let body = made[1];
	let top = 16;
	let line_top = top;
	for (line of p.texts) {
		body.text({ class: 'system-popup-text', left: 10, top: top, text: line });
		line_top = top;
		top += 16;
	}
	let ok = body.button({
		class: 'system-popup-button-ok',
		text: 'OK',
		align: 'top center',
		top: line_top + 20,
		is_ok: true,
		is_cancel: true
	});
	ok.on('click', (e) => {
		if (#is_defined(p.on_close)) {
			p.on_close();
		}
		return true;
	});
	return made[0];
};

// A question with an input and optional OK and Cancel buttons.
let prompt = (ui, p) => {
	let made = popup(ui);
	let body = made[1];
	body.text({ class: 'system-popup-text', top: 10, left: 10, text: p.text });
	let input = body.input({
		class: 'system-popup-input',
		top: 30,
		left: 20,
		right: 10,
		value: p.value
	});
	if (#is_defined(p.oktext)) {
		let ok = body.button({
			class: 'system-popup-button-ok',
			text: p.oktext,
			is_ok: true,
			align: 'top right',
			top: 60,
			right: 40
		});
		ok.on('click', (e) => {
			if (#is_defined(p.on_ok)) {
				p.on_ok(input.value);
			}
			return true;
		});
	}
	if (#is_defined(p.canceltext)) {
		let cancel = body.button({
			class: 'system-popup-button-cancel',
			text: p.canceltext,
			is_cancel: true,
			align: 'top left',
			top: 60,
			left: 40
		});
		cancel.on('click', (e) => {
			if (#is_defined(p.on_cancel)) {
				p.on_cancel();
			}
			return true;
		});
	}
	return made[0];
};

return {
	popup: popup,
	error: error,
	prompt: prompt
};
