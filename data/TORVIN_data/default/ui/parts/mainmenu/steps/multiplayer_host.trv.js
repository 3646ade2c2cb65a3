// The name of the hosted game and of its host.
let name_dialog = #include('../name_dialog');

return (i) => {
	name_dialog(i, {
		title: 'Host Multiplayer Game',
		first_label: 'Enter game name:',
		first_key: 'game_name',
		first_missing: 'Enter game name!',
		limit_name: false,
		next: (account) => {
			i.settings.global.game_name = account.game_name + '';
			i.settings.local.player_name = account.player_name + '';
			i.steps.multiplayer_lobby(i);
		}
	});
};
