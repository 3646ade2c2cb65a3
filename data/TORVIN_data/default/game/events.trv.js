// Every game event of the default game, each handled by its own file under
// event/, registered in this order.
let names = [
	'define_resource', 'define_no_resource', 'define_animation', 'define_moraleset', 'define_unit',
	'game_settings', 'select_faction', 'ready_or_not',
	'spawn_unit', 'despawn_unit', 'move_unit', 'attack_unit', 'unit_skip_turn',
	'define_base_pop', 'define_base_facility', 'spawn_base', 'add_base_pop', 'remove_base_pop',
	'complete_turn', 'uncomplete_turn', 'advance_turn', 'chat_message',
	'work_base_tile', 'unwork_base_tile', 'add_production_choice', 'set_base_production', 'add_player_value',
	'advance_base'
];

return (game) => {
	for (name of names) {
		game.register_event(name, #include('event/' + name));
	}
};
