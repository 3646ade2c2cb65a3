// The game menu: a new game goes back to the main menu, quit ends the program.
return {
	init: (m) => {
		return m.create([
			{
				label: 'Start New Game',
				open: () => {
					m.maybe_quit(false);
				}
			},
			{
				label: 'Quit',
				open: () => {
					m.maybe_quit(true);
				}
			}
		]);
	}
};
