// The players of the lobby, one row each, with their factions and ready
// flags. Each lobby counts the ready players itself and starts its own
// countdown once all of them are ready.
let ROW_HEIGHT = 24;

let channel = (value) => {
	return #to_string(#round(value * 255.0));
};
// A faction's colour as the elements take it.
let color_text = (color) => {
	return 'rgba(' + channel(color.r) + ', ' + channel(color.g) + ', ' + channel(color.b) + ', ' + channel(color.a) + ')';
};

return (ii) => {
	let part = {};
	let game = ii.torvin.game;
	let rows = {};
	// Players marked ready, by id as text.
	let marked = {};
	let ready_count = 0;
	let players_count = 0;
	let local_ready = false;
	let ready_button = null;

	let faction_items = () => {
		let items = [['RANDOM', 'Random', { color: 'white' }]];
		let fm = game.get_fm();
		if (#is_defined(fm)) {
			for (faction of fm.list()) {
				items :+ [faction.id, faction.name, { color: color_text(faction.text_color) }];
			}
		}
		return items;
	};
	let is_local = (player) => {
		return player.id == game.get_player().id;
	};

	part.section = ii.make_section('Players', { left: 301, width: 490, height: 202 }, (body, ii) => {
		let add_row = (player) => {
			let key = #to_string(player.id);
			// A seat announced again replaces its row.
			if (#is_defined(rows[key])) {
				rows[key].row.remove();
			} else {
				players_count++;
			}
			let local = is_local(player);
			let row = {};
			row.row = body.panel({ class: 'lobby-player-row', top: player.id * ROW_HEIGHT + 2 });
			row.ready = row.row.panel({});
			row.name = row.row.button({ class: 'lobby-player-name', text: player.name });
			row.faction = row.row.select({ class: 'lobby-player-faction', items: faction_items(), readonly: !local });
			row.difficulty = row.row.select({
				class: 'lobby-player-difficulty',
				items: [['transcend', 'Transcend']],
				readonly: !local
			});
			row.difficulty.value = 'transcend';
			if (local) {
				row.faction.on('select', (e) => {
					game.event('select_faction', { faction: e.value });
					return true;
				});
			}
			rows[key] = row;
		};
		let update_row = (player) => {
			let key = #to_string(player.id);
			let row = rows[key];
			let faction = player.get_faction();
			let color = 'white';
			if (#is_defined(faction)) {
				row.faction.value = faction.id;
				color = color_text(faction.text_color);
			} else {
				row.faction.value = 'RANDOM';
			}
			row.name.color = color;
			row.faction.color = color;
			row.difficulty.color = color;
			let ready = player.is_ready();
			if (ready) {
				row.ready.class = 'lobby-player-ready';
			} else {
				row.ready.class = 'lobby-player-notready';
			}
			if (is_local(player)) {
				local_ready = ready;
				if (ready) {
					ready_button.text = 'Not ready';
				} else {
					ready_button.text = 'Ready';
				}
				row.faction.readonly = ready;
				row.difficulty.readonly = ready;
			}
		};
		let unmark = (key) => {
			if (#is_defined(marked[key])) {
				marked[key] = undefined;
				ready_count--;
				return true;
			}
			return false;
		};

		ready_button = body.button({
			class: 'popup-button',
			align: 'bottom left',
			bottom: 4,
			left: 8,
			width: 234,
			height: 22,
			text: 'Ready'
		});
		ready_button.on('click', (e) => {
			game.event('ready_or_not', { ready: !local_ready });
			return true;
		});
		let cancel_button = body.button({
			class: 'popup-button',
			align: 'bottom right',
			bottom: 4,
			right: 8,
			width: 234,
			height: 22,
			text: 'Cancel'
		});
		cancel_button.on('click', (e) => {
			ii.popup.back();
			return true;
		});

		for (player of game.get_players()) {
			add_row(player);
			if (player.is_ready()) {
				let key = #to_string(player.id);
				marked[key] = true;
				ready_count++;
			}
			update_row(player);
		}

		body.listen(ii.connection, 'player_join', (e) => {
			add_row(e.player);
			update_row(e.player);
		});
		body.listen(ii.connection, 'player_leave', (e) => {
			let key = #to_string(e.player.id);
			unmark(key);
			if (#is_defined(rows[key])) {
				rows[key].row.remove();
				rows[key] = undefined;
				players_count--;
			}
		});
		body.listen(game, 'player_update', (e) => {
			let player = e.player;
			if (#is_defined(player)) {
				let key = #to_string(player.id);
				if (#is_defined(rows[key])) {
					if (player.is_ready()) {
						if (!#is_defined(marked[key])) {
							marked[key] = true;
							ready_count++;
							ii.chat_message(player.name + ' is ready!');
							if (ready_count == players_count) {
								ii.start_countdown();
							}
						}
					} else {
						if (unmark(key)) {
							ii.chat_message(player.name + ' is not ready.');
							ii.stop_countdown();
						}
					}
					update_row(player);
				}
			}
		});
	}, null);
	return part;
};
