// The main menu: from the title screen to a started game, through steps
// shown by the sliding list and the window view.
let step_names = [
	'notimpl', 'main', 'start_game', 'select_mapsize', 'customize_ocean_coverage', 'customize_erosive_forces',
	'customize_native_lifeforms', 'customize_cloud_cover', 'select_difficulty_level', 'select_rules',
	'multiplayer_type', 'multiplayer_role', 'multiplayer_host', 'multiplayer_join', 'multiplayer_lobby'
];

// Cleared for good by a multiplayer start from the command line: leaving
// such a lobby ends the program instead of showing the menu.
let is_menu_allowed = true;

let preview_width = (width) => {
	return #round(#to_float(width) * 404.0 / 1024.0);
};
let moons_width = (width) => {
	return #round(#to_float(width) * 450.0 / 1024.0);
};
let moons_height = (height) => {
	return #round(#to_float(height) * 450.0 / 768.0);
};

return (m) => {
	let sliding_view = #include('sliding');
	let popup_view = #include('popup');
	let sliding = sliding_view(m);
	let popup = popup_view(m);
	let resize_handler = null;
	let background = null;
	let music = null;

	m.torvin.on('mainmenu_show', (e) => {
		m.root.clear();
		if (!is_menu_allowed) {
			m.torvin.exit();
		} else {
			// Filled by assignment: an object literal would store copies.
			let i = {
				customize_preview_defaults: {
					ocean_coverage_type: 3,
					erosive_forces_type: 0,
					native_lifeforms_type: 1,
					cloud_cover_type: 2
				},
				steps: {}
			};
			i.torvin = m.torvin;
			i.sliding = sliding;
			i.popup = popup;
			i.settings = e.settings;

			i.randomize_map = () => {
				let map = i.settings.global.map;
				map.ocean_coverage = #random_float(0.4, 0.8);
				map.erosive_forces = #random_float(0.5, 1.0);
				map.native_lifeforms = #random_float(0.25, 0.75);
				map.cloud_cover = #random_float(0.25, 0.75);
			};

			i.set_customize_preview = (types) => {
				if (!#is_defined(i.customize_preview_data)) {
					i.customize_preview_data = #clone(i.customize_preview_defaults);
				}
				let data = i.customize_preview_data;
				let planet_changed = false;
				let moons_changed = false;
				for (key in types) {
					if (types[key] != data[key]) {
						data[key] = types[key];
						if (key == 'erosive_forces_type') {
							moons_changed = true;
						} else {
							planet_changed = true;
						}
					}
				}
				if (planet_changed) {
					let picture = 'S' + #to_string(data.ocean_coverage_type) + 'L' +
						#to_string(data.native_lifeforms_type) + 'C' + #to_string(data.cloud_cover_type) + '.pcx:stretch()';
					if (#is_defined(i.customize_preview)) {
						i.customize_preview.background = picture;
					} else {
						i.customize_preview = m.root.surface({
							id: 'mainmenu-customize-preview',
							align: 'right',
							top: 0,
							bottom: 0,
							right: 0,
							zindex: 0.3,
							width: preview_width(m.ui.get_width()),
							background: picture
						});
					}
				}
				if (moons_changed) {
					if (data.erosive_forces_type == 0) {
						if (#is_defined(i.customize_preview_moons)) {
							i.customize_preview_moons.remove();
							i.customize_preview_moons = undefined;
						}
					} else {
						let picture = 'moon' + #to_string(data.erosive_forces_type) + '.pcx:stretch()';
						if (#is_defined(i.customize_preview_moons)) {
							i.customize_preview_moons.background = picture;
						} else {
							i.customize_preview_moons = m.root.surface({
								id: 'mainmenu-customize-preview-moons',
								align: 'top left',
								top: 0,
								left: 0,
								zindex: 0.3,
								width: moons_width(m.ui.get_width()),
								height: moons_height(m.ui.get_height()),
								background: picture
							});
						}
					}
				}
			};

			// Only the previews of the menu shown last follow the window.
			if (resize_handler != null) {
				m.ui.off('resize', resize_handler);
			}
			resize_handler = m.ui.on('resize', (e) => {
				if (#is_defined(i.customize_preview)) {
					i.customize_preview.width = preview_width(e.width);
				}
				if (#is_defined(i.customize_preview_moons)) {
					i.customize_preview_moons.width = moons_width(e.width);
					i.customize_preview_moons.height = moons_height(e.height);
				}
			});

			background = m.root.surface({
				id: 'mainmenu-background',
				top: 0,
				left: 0,
				right: 0,
				bottom: 0,
				zindex: 0.2,
				background: 'openinga.pcx:stretch()'
			});
			music = m.root.sound({
				id: 'mainmenu-music',
				sound: 'opening menu.wav',
				autoplay: true,
				repeat: true,
				volume: 0.8
			});

			for (name of step_names) {
				i.steps[name] = #include('steps/' + name);
			}

			let config = m.torvin.config;
			let local = i.settings.local;
			if (#is_defined(config.host)) {
				if (!#is_defined(config.gamename)) {
					throw Error('--host requires --gamename argument');
				}
				if (!#is_defined(config.playername)) {
					throw Error('--host requires --playername argument');
				}
				is_menu_allowed = false;
				local.network_type = 'simple_tcpip';
				i.settings.global.game_name = config.gamename;
				local.player_name = config.playername;
				local.network_role = 'server';
				m.torvin.init();
				i.steps.multiplayer_lobby(i);
			} else {
				if (#is_defined(config.join)) {
					if (!#is_defined(config.playername)) {
						throw Error('--join requires --playername argument');
					}
					is_menu_allowed = false;
					local.network_role = 'client';
					local.player_name = config.playername;
					local.remote_address = config.join;
					m.torvin.init();
					i.steps.multiplayer_lobby(i);
				} else {
					i.steps.main(i);
				}
			}
		}
	});

	m.torvin.on('mainmenu_hide', (e) => {
		if (background != null) {
			background.remove();
			background = null;
		}
		if (music != null) {
			music.remove();
			music = null;
		}
		sliding.hide();
		popup.hide();
		m.root.clear();
	});
};
