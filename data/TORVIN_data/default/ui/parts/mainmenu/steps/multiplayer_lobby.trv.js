// The lobby of a multiplayer game: it holds the connection, shows the game
// settings, the players and a chat, and starts the game once every player
// is ready. What a player changes goes to the game as an event, so that the
// master judges it and every lobby shows what the game reports back.
let SECTIONS = ['game_settings', 'players', 'chat', 'custom_game_options'];
let COUNTDOWN_SECONDS = 3;

return (i) => {
	// The state of the lobby shown last: an error window shows it anew.
	let lobby = null;

	let leave = () => {
		if (lobby != null) {
			for (cleanup of lobby.cleanups) {
				cleanup();
			}
			if (!lobby.game_starting && #is_defined(i.connection)) {
				i.connection.close();
				i.connection = undefined;
			}
			lobby = null;
		}
	};

	let generator = (body) => {
		let state = {
			parts: {},
			game_starting: false,
			cleanups: [],
			countdown_timer: null,
			pending_messages: []
		};
		lobby = state;

		let chat_message = (text) => {
			if (#is_defined(state.parts.chat)) {
				state.parts.chat.add_message(text);
			} else {
				state.pending_messages :+ text;
			}
		};

		let start_game = () => {
			state.game_starting = true;
			i.popup.hide();
			i.torvin.start_game();
		};

		let lobby_error = (message) => {
			if (#is_defined(i.connection)) {
				i.connection.close();
				i.connection = undefined;
				i.popup.error(message, () => {
					i.popup.back();
				});
			}
		};

		body.listen(i.torvin.game, 'chat_message', (e) => {
			chat_message(e.player.name + ': ' + e.text);
		});

		i.connection = i.torvin.connect();
		let connection = i.connection;

		body.listen(connection, 'error', (e) => {
			lobby_error(e.message);
		});
		body.listen(connection, 'connect', (e) => {});
		body.listen(connection, 'disconnect', (e) => {
			if (#is_defined(i.connection)) {
				i.connection = undefined;
				i.popup.back();
				let reason = e.reason;
				if (reason == '') {
					reason = 'Connection lost';
				}
				i.popup.error(reason);
			}
		});
		let state_listener = 0;
		state_listener = body.listen(connection, 'game_state', (e) => {
			body.unlisten(state_listener);
			if (e.state == 'initializing') {
				lobby_error('Server is initializing, try again later');
			} else {
				if (e.state == 'running') {
					start_game();
				} else {
					if (e.state != 'lobby') {
						lobby_error('Unexpected game state: ' + e.state);
					}
				}
			}
		});
		body.listen(connection, 'player_join', (e) => {
			chat_message(e.player.name + ' joined the game.');
		});
		body.listen(connection, 'player_leave', (e) => {
			chat_message(e.player.name + ' left the game.');
		});

		connection.open(() => {
			// Built by assignment: an object literal would hold copies.
			let ii = {};
			for (key in i) {
				ii[key] = i[key];
			}
			ii.chat_message = chat_message;
			ii.start_countdown = () => {
				if (state.countdown_timer == null) {
					chat_message('All players are ready. Starting game in ' + #to_string(COUNTDOWN_SECONDS) + ' seconds...');
					state.countdown_timer = body.timer(COUNTDOWN_SECONDS * 1000, () => {
						state.countdown_timer = null;
						start_game();
					});
				}
			};
			ii.stop_countdown = () => {
				if (state.countdown_timer != null) {
					state.countdown_timer.stop();
					state.countdown_timer = null;
				}
			};
			ii.make_section = (title, properties, generator, cleanup) => {
				let section = body.panel({ class: 'popup-panel' } + properties);
				let inner = null;
				if (title != null) {
					let header = section.panel({ class: 'popup-panel-header' });
					header.text({ class: 'popup-panel-header-text', text: title });
					inner = section.panel({ class: 'popup-panel-body' });
				} else {
					inner = section.panel({ class: 'popup-panel-body-noheader' });
				}
				generator(inner, ii);
				if (cleanup != null) {
					state.cleanups :+ cleanup;
				}
				return section;
			};
			for (name of SECTIONS) {
				let section = #include('multiplayer_lobby/' + name);
				state.parts[name] = section(ii);
			}
			for (text of state.pending_messages) {
				state.parts.chat.add_message(text);
			}
			state.pending_messages = [];
		});
	};

	i.popup.show({
		title: 'Multiplayer Setup',
		width: 800,
		height: 600,
		generator: generator,
		destructor: leave
	});
};
