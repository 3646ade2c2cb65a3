// The row of buttons over the base screen.
return {
	init: (c) => {
		let ui = c.ui;
		ui.class('base-screen-top-button', {
			width: 112,
			top: 3,
			bottom: 3,
			font: 'arialnb.ttf:16',
			color: 'rgb(228,104,24)',
			sound: 'ok.wav',
			_hover: {
				color: 'black'
			},
			_active: {
				color: 'black'
			}
		});
		ui.class('base-screen-top-button-1', 'base-screen-top-button', {
			border: 'rgb(136,69,28),2',
			background: 'interface.pcx:crop(68,65,134,82)',
			_hover: {
				background: 'interface.pcx:crop(68,86,134,103)'
			},
			_active: {
				background: 'interface.pcx:crop(68,86,134,103)',
				border: 'rgb(220,172,52),2'
			}
		});
		ui.class('base-screen-top-button-2', 'base-screen-top-button', {
			border: 'rgb(176,20,20),2',
			background: 'interface.pcx:crop(68,2,134,19)',
			_hover: {
				background: 'interface.pcx:crop(68,23,134,40)',
				border: 'rgb(136,12,12),2'
			},
			_active: {
				background: 'interface.pcx:crop(68,23,134,40)',
				border: 'rgb(228,120,24),2'
			}
		});
		ui.class('base-screen-top-button-dropdown', 'base-screen-top-button-2', {
			width: 20,
			background: 'interface.pcx:crop(248,2,265,19)',
			_hover: {
				background: 'interface.pcx:crop(248,23,265,40)'
			},
			_active: {
				background: 'interface.pcx:crop(248,44,265,61)'
			}
		});
		let panel = c.body.panel({ align: 'top', top: 3, left: 3, right: 3, height: 26, border: 'rgb(232,136,8),2' });
		panel.button({ class: 'base-screen-top-button-1', align: 'left', left: 3, text: 'EXPLORE' });
		panel.button({ class: 'base-screen-top-button-1', align: 'left', left: 116, text: 'DISCOVER' });
		panel.button({ class: 'base-screen-top-button-dropdown', align: 'left', left: 230 });
		panel.button({ class: 'base-screen-top-button-2', align: 'center', width: 170, text: 'GOVERNOR' });
		panel.button({ class: 'base-screen-top-button-dropdown', align: 'right', right: 230 });
		panel.button({ class: 'base-screen-top-button-1', align: 'right', right: 116, text: 'BUILD' });
		panel.button({ class: 'base-screen-top-button-1', align: 'right', right: 3, text: 'CONQUER' });
		return panel;
	}
};
