// The service of a multiplayer game; only the internet connection leads on.
let choice_window = #include('../choice_window');

return (i) => {
	let local = i.settings.local;
	choice_window(i, {
		title: 'Multiplayer Setup',
		width: 480,
		height: 140,
		text: 'Select a service...',
		list_top: 30,
		items: [
			['simple_tcpip', 'Simple Internet TCP/IP Connection'],
			['hotseat', 'Hotseat/Play-by-Email']
		],
		get: () => {
			return local.network_type;
		},
		set: (value) => {
			local.network_type = value;
		},
		next: (value) => {
			if (value == 'simple_tcpip') {
				i.steps.multiplayer_role(i);
			} else {
				i.steps.notimpl(i);
			}
		}
	});
};
