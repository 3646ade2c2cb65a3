// One row of the lobby's player list.
let block_border = 'rgb(60, 82, 106),2';

return (ui) => {
	ui.class('lobby-player-row', {
		left: 2,
		right: 2,
		height: 24
	});
	ui.class('lobby-player-cell', {
		height: 20,
		top: 2
	});
	ui.class('lobby-player-block', 'lobby-player-cell', {
		border: block_border
	});
	ui.class('lobby-player-readyness', 'lobby-player-block', {
		left: 2,
		width: 16
	});
	ui.class('lobby-player-notready', 'lobby-player-readyness', {
		background: 'interface.pcx:crop(8, 860, 31, 883)'
	});
	ui.class('lobby-player-ready', 'lobby-player-readyness', {
		background: 'interface.pcx:crop(86, 860, 109, 883)'
	});
	ui.class('lobby-player-button', 'lobby-player-block', {
		textalign: 'left',
		textleft: 2,
		texttop: 1,
		color: 'white',
		font: 'arialnb.ttf:18'
	});
	ui.class('lobby-player-choicelist', 'lobby-player-cell', {
		itemclass: 'lobby-player-choice',
		itemheight: 20,
		itempadding: 1,
		top: 0
	});
	ui.class('lobby-player-choice', 'lobby-player-block', {
		background: 'interface.pcx:crop(86, 353, 109, 376)',
		color: 'white',
		font: 'arialnb.ttf:18',
		textalign: 'left',
		textleft: 2,
		_hover: {
			color: 'rgb(254,254,254)',
			border: 'rgb(120, 164, 212),2'
		}
	});
	ui.class('lobby-player-name', 'lobby-player-button', {
		left: 20,
		width: 200
	});
	ui.class('lobby-player-faction', 'lobby-player-choicelist', {
		left: 222,
		width: 140
	});
	ui.class('lobby-player-difficulty', 'lobby-player-choicelist', {
		left: 364,
		width: 120
	});
	ui.class('lobby-player-triangle', {
		align: 'right center',
		height: 20,
		width: 20,
		background: 'red'
	});
};
