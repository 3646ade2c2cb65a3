// The minimap section: the map picture with the camera frame, the mission
// year, the energy and the turn button.
let GLOW_INTERVAL_MS = 25;
let GLOW_STEP = 0.025;
let GLOW_MAX = 1.0;
let GLOW_MIN = 0.25;

let section = {};

section.init = (pp) => {
	let ui = pp.ui;
	let game = pp.game;
	ui.class('bottombar-minimap-info-text', {
		font: 'arialn.ttf:14',
		color: 'rgb(60, 148, 124)'
	});
	ui.class('bottombar-minimap-button', {
		align: 'left',
		width: 54,
		height: 32,
		top: 3
	});
	ui.class('bottombar-minimap-button-left', 'bottombar-minimap-button', {
		background: 'interface.pcx:crop(532, 143, 585, 174)',
		_hover: {
			background: 'interface.pcx:crop(532, 176, 585, 207)'
		},
		_active: {
			background: 'interface.pcx:crop(532, 209, 585, 240)'
		}
	});
	ui.class('bottombar-minimap-button-right', 'bottombar-minimap-button', {
		background: 'interface.pcx:crop(587, 143, 640, 174)',
		_hover: {
			background: 'interface.pcx:crop(587, 176, 640, 207)'
		},
		_active: {
			background: 'interface.pcx:crop(587, 209, 640, 240)'
		}
	});

	let frame = pp.el.panel({ align: 'bottom right', top: 59, bottom: 6, right: 7, width: 236 });
	let minimap = frame.widget({ type: 'minimap', align: 'top left', top: 36, left: 0, width: 236, height: 112 });
	section.minimap = minimap;

	let controls = frame.panel({ class: 'bottombar-panel', align: 'bottom', bottom: 1, left: 1, right: 1, height: 38 });
	let info = controls.panel({ class: 'bottombar-panel-inner', align: 'left', left: 3, top: 3, bottom: 3, width: 114 });
	let year = info.text({
		class: 'bottombar-minimap-info-text',
		align: 'top left',
		top: 3,
		left: 3,
		text: 'Mission Year ' + #to_string(game.get_year())
	});
	let energy = info.text({ class: 'bottombar-minimap-info-text', align: 'bottom left', bottom: 4, left: 3 });
	section.year = year;
	section.energy = energy;
	let show_energy = (value) => {
		energy.text = 'Energy: ' + #to_string(#round(value));
	};
	let player = game.get_player();
	let start_energy = player.get_value('ENERGY');
	if (!#is_defined(start_energy)) {
		start_energy = 0;
	}
	show_energy(start_energy);
	player.on('value_update', (e) => {
		if (e.key == 'ENERGY') {
			show_energy(e.value);
		}
	});
	// The turn advance every seat's view receives: the game's own "turn" is
	// the rules' and comes on the host alone.
	game.on('turn_advance', (e) => {
		year.text = 'Mission Year ' + #to_string(e.year);
	});

	let show_button = controls.button({ class: 'bottombar-minimap-button-left', text: 'button1', left: 120, group: 'minimap-mode' });
	show_button.on('click', (e) => {
		minimap.show();
		return true;
	});
	let hide_button = controls.button({ class: 'bottombar-minimap-button-right', text: 'button2', left: 175, group: 'minimap-mode' });
	hide_button.on('click', (e) => {
		minimap.hide();
		return true;
	});

	let turn_button = frame.button({
		left: 2,
		top: 2,
		width: 233,
		height: 23,
		border: 'rgb(228, 104, 24),2',
		color: 'rgb(228, 104, 24)',
		font: 'arialnb.ttf:17',
		text: 'TURN COMPLETE'
	});
	let glow = turn_button.surface({
		left: 4,
		top: 4,
		right: 4,
		bottom: 4,
		background: 'console_x2_a.pcx:crop(198, 113, 375, 129)',
		opacity: 0.0
	});
	let sound = frame.sound({ sound: 'cpu turn complete.wav', volume: 0.5 });
	section.turn_button = turn_button;
	section.glow = glow;

	let state = {
		status: 'active',
		allowed: true,
		over: false,
		opacity: 0.0,
		up: true,
		timer: null
	};
	section.turn_state = state;

	turn_button.on('mouseover', (e) => {
		if (state.allowed) {
			state.over = true;
			glow.opacity = 0.5;
		}
		return false;
	});
	turn_button.on('mouseout', (e) => {
		state.over = false;
		glow.opacity = state.opacity;
		return false;
	});
	turn_button.on('mousedown', (e) => {
		if (state.allowed && state.over) {
			glow.opacity = 0.8;
		}
		return false;
	});
	turn_button.on('mouseup', (e) => {
		if (state.allowed && state.over) {
			glow.opacity = 0.5;
		} else {
			glow.opacity = state.opacity;
		}
		return false;
	});

	let start_glow = () => {
		if (state.timer == null) {
			state.timer = turn_button.timer(GLOW_INTERVAL_MS, () => {
				if (state.up) {
					state.opacity = state.opacity + GLOW_STEP;
					if (state.opacity >= GLOW_MAX - 0.001) {
						state.opacity = GLOW_MAX;
						state.up = false;
					}
				} else {
					state.opacity = state.opacity - GLOW_STEP;
					if (state.opacity <= GLOW_MIN + 0.001) {
						state.opacity = GLOW_MIN;
						state.up = true;
					}
				}
				if (!state.over) {
					glow.opacity = state.opacity;
				}
				return true;
			});
		}
	};
	let stop_glow = () => {
		if (state.timer != null) {
			state.timer.stop();
			state.timer = null;
		}
		state.opacity = 0.0;
		glow.opacity = 0.0;
	};

	let set_status = (status) => {
		if (status == state.status) {
			return;
		}
		if (status == 'please_wait') {
			stop_glow();
			turn_button.text = 'PLEASE WAIT';
			state.allowed = false;
		} else if (status == 'active') {
			stop_glow();
			turn_button.text = 'TURN COMPLETE';
			state.allowed = true;
		} else if (status == 'turn_complete') {
			turn_button.text = 'TURN COMPLETE';
			state.allowed = true;
			start_glow();
			sound.play();
		} else if (status == 'waiting_for_players') {
			stop_glow();
			turn_button.text = 'WAITING FOR PLAYERS';
			state.allowed = true;
		} else {
			#print('warning: unknown turn status: ' + status);
			return;
		}
		state.status = status;
		if (!state.allowed && state.over) {
			state.over = false;
			glow.opacity = state.opacity;
		}
	};
	section.set_status = set_status;

	game.on('turn_status', (e) => {
		set_status(e.status);
	});

	turn_button.on('click', (e) => {
		let status = state.status;
		if (status == 'active') {
			pp.modules.popup.show('turn_confirmation', (answer) => {
				if (answer) {
					set_status('please_wait');
					game.event('complete_turn', {});
				}
			});
		} else if (status == 'turn_complete') {
			set_status('please_wait');
			game.event('complete_turn', {});
		} else if (status == 'waiting_for_players') {
			set_status('please_wait');
			game.event('uncomplete_turn', {});
		}
		return true;
	});
};

return section;
