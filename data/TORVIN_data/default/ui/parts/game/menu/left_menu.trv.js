// The MENU button's menu: its one entry opens the game menu beside it.
return {
	init: (m) => {
		return m.create([
			{
				label: 'GAME',
				open: () => {
					// Above the bar (256) and the menu's two entries below the
					// GAME entry's level (166 - 2 x 18).
					m.menu.open('left_menu_game', { align: 'bottom', left: 139, bottom: 256 + 166 - 2 * 18 });
				},
				close: () => {
					m.menu.close('left_menu_game');
				}
			}
		]);
	}
};
