// The host's address and the joining player's name.
let name_dialog = #include('../name_dialog');

return (i) => {
	name_dialog(i, {
		title: 'Join Multiplayer Game',
		first_label: 'Enter address:',
		first_key: 'remote_address',
		first_missing: 'Enter address!',
		limit_name: true,
		next: (account) => {
			i.settings.local.remote_address = account.remote_address + '';
			i.settings.local.player_name = account.player_name + '';
			i.steps.multiplayer_lobby(i);
		}
	});
};
