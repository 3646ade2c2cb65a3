// The host and join dialogs: two texts asked for, stored in the account as
// typed (trimmed) even when one is missing, and checked before going on.
// A missing text shows the error window above the dialog; its OK shows the
// dialog again with what was stored. The account's values read through to
// the account: the inputs and the settings get copies.

// The host's limit on a joining player's name, in bytes: it sends off a
// player whose name is longer, with this text. Only the join step
// (`limit_name`) checks it; nothing limits the host's own name.
let MAX_NAME_BYTES = 24;
let name_too_long = (name) => {
	return #pad(name, 'right', MAX_NAME_BYTES + 1, ' ') == name;
};

return (i, p) => {
	let account = i.torvin.game.get_settings().local.account;
	let first = null;
	let second = null;
	i.popup.show({
		title: p.title,
		width: 480,
		height: 130,
		generator: (body) => {
			body.text({ class: 'popup-text', align: 'left', top: 13, left: 15, text: p.first_label });
			first = body.input({ class: 'popup-input', top: 12, left: 150, width: 310, value: account[p.first_key] + '' });
			body.text({ class: 'popup-text', align: 'left', top: 40, left: 15, text: 'Enter your name:' });
			second = body.input({ class: 'popup-input', top: 39, left: 150, width: 310, value: account.player_name + '' });
		},
		buttons: [
			{
				style: { text: 'OK', align: 'left', is_ok: true },
				onclick: (e) => {
					account[p.first_key] = #trim(first.value);
					account.player_name = #trim(second.value);
					if (account[p.first_key] == '') {
						i.popup.error(p.first_missing);
					} else {
						if (account.player_name == '') {
							i.popup.error('Enter your name!');
						} else {
							if (p.limit_name && name_too_long(account.player_name)) {
								i.popup.error('Player name is too long (at most ' + #to_string(MAX_NAME_BYTES) + ' bytes)');
							} else {
								p.next(account);
							}
						}
					}
				}
			},
			{
				style: { text: 'Cancel', align: 'right', is_cancel: true },
				onclick: (e) => {
					i.popup.back();
				}
			}
		]
	});
};
