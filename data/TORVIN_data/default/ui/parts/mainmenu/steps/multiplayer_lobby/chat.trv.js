// The lobby's chat: the last lines said or reported, and a line to type in.
// Each line also goes to the program's output, which keeps the whole of it.
let MAX_LINES = 50;

return (ii) => {
	let part = {};
	ii.make_section(null, { left: 301, top: 207, right: 3, bottom: 208 }, (body, ii) => {
		let lines = body.listview({ class: 'popup-list', left: 3, right: 3, top: 3, height: 123, max_items: MAX_LINES });
		let input = body.input({ class: 'popup-input', align: 'top', top: 128, left: 3, right: 3 });
		input.on('input', (e) => {
			if (e.value != '') {
				ii.torvin.game.event('chat_message', { text: e.value });
				input.value = '';
			}
			return true;
		});
		part.add_message = (text) => {
			#print('Lobby chat: ' + text);
			lines.text({ class: 'popup-list-line', text: text });
		};
	}, null);
	return part;
};
