// Hosting or joining a game.
let choice_window = #include('../choice_window');

return (i) => {
	let local = i.settings.local;
	choice_window(i, {
		title: 'Host or Join Session',
		width: 480,
		height: 126,
		list_top: 16,
		items: [
			['server', 'Host'],
			['client', 'Join']
		],
		get: () => {
			return local.network_role;
		},
		set: (value) => {
			local.network_role = value;
		},
		next: (value) => {
			if (value == 'server') {
				i.steps.multiplayer_host(i);
			} else {
				i.steps.multiplayer_join(i);
			}
		}
	});
};
