// A line as long as a player types at most, in bytes as the host counts
// them: every side shows what it accepts.
let MAX_LENGTH = 200;

// Whether the text is longer than the limit: padding it to one more leaves
// exactly those texts as they are.
let too_long = (text) => {
	return #pad(text, 'right', MAX_LENGTH + 1, ' ') == text;
};

return {
	validate: (e) => {
		if (#typeof(e.data.text) != 'String' || e.data.text == '') {
			return 'Chat message text can\'t be empty';
		}
		if (too_long(e.data.text)) {
			return 'Chat message is too long (at most ' + #to_string(MAX_LENGTH) + ' bytes)';
		}
	},
	apply: (e) => {
		e.game.trigger('chat_message', { player: e.game.get_player(e.caller), text: e.data.text });
	},
	rollback: (e) => {}
};
