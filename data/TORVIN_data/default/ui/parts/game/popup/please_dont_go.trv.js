// The quit question.
let popup = {};

popup.init = (p) => {
	return p.create('VEGA ORVELLE', 670, 171, (body, answer) => {
		body.surface({ left: 3, top: 3, width: 200, height: 120, background: 'space_sm.pcx' });
		let block = body.panel({ class: 'game-popup-block', height: 24, left: 205 });
		block.text({ class: 'game-popup-text', top: 3, text: 'Do you really want to quit?' });
		let no = body.button({ class: 'game-popup-button', top: 125, is_cancel: true, text: 'Oops, no, wait!' });
		no.on('click', (e) => {
			answer(false);
			return true;
		});
		let yes = body.button({ class: 'game-popup-button', top: 147, is_ok: true, text: 'Yes, that\'s an order mister!' });
		yes.on('click', (e) => {
			answer(true);
			return true;
		});
		popup.sound = body.sound({ sound: 'CPU please don\'t go.wav', volume: 0.6 });
	});
};

popup.on_show = () => {
	popup.sound.play();
};

popup.on_hide = () => {
	popup.sound.stop();
};

return popup;
