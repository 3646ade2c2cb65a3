return (i) => {
	i.sliding.show({
		title: 'Game rules',
		entries: [
			['Play with Standard Rules', () => {
				i.torvin.start_game();
			}],
			['Play with Current Rules', () => {
				i.torvin.start_game();
			}],
			['Customize Rules', () => {
				i.steps.notimpl(i);
			}]
		]
	});
};
