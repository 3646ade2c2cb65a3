// The first list of the menu. Going back to it shows it again without
// running this function, so the game state is reset only when it first
// appears.
return (i) => {
	i.torvin.deinit();
	i.sliding.show({
		entries: [
			['Start Game', () => {
				i.torvin.init();
				i.settings.local.game_mode = 'single';
				i.steps.start_game(i);
			}],
			['Quick Start', () => {
				i.torvin.init();
				i.settings.local.game_mode = 'single';
				i.randomize_map();
				i.torvin.start_game();
			}],
			['Scenario', () => {
				i.steps.notimpl(i);
			}],
			['Load Game', () => {
				i.steps.notimpl(i);
			}],
			['Multiplayer', () => {
				i.torvin.init();
				i.settings.local.game_mode = 'multi';
				i.steps.multiplayer_type(i);
			}],
			['View Credits', () => {
				i.steps.notimpl(i);
			}],
			['Exit Game', () => {
				i.torvin.exit();
			}]
		]
	});
};
