// The end-of-turn question, asked while units have not moved yet.
let popup = {};

popup.init = (p) => {
	return p.create('OPERATIONS DIRECTOR', 500, 92, (body, answer) => {
		let block = body.panel({ class: 'game-popup-block', height: 42 });
		block.text({ class: 'game-popup-text', top: 3, text: 'Some of our units have not yet moved this turn.' });
		block.text({ class: 'game-popup-text', top: 20, text: 'Do you really want to end the turn now?' });
		let no = body.button({ class: 'game-popup-button', top: 46, is_cancel: true, text: 'Cancel' });
		no.on('click', (e) => {
			answer(false);
			return true;
		});
		let yes = body.button({ class: 'game-popup-button', top: 68, is_ok: true, text: 'Yes, end the turn.' });
		yes.on('click', (e) => {
			answer(true);
			return true;
		});
	});
};

return popup;
