// Stand-ins for the default game's event handlers, for as long as the tests
// run without them: each applies its event the way the default handler
// does, accepts every caller and undoes nothing.
let step = (apply) => {
	return {
		validate: (e) => {},
		apply: apply,
		rollback: (e) => {}
	};
};

let handlers = {
	define_resource: step((e) => {
		e.game.rm.define(e.data.name, { name: e.data.name, render: e.data.render });
	}),
	define_no_resource: step((e) => {
		e.game.rm.define_no_resource({ render: e.data.render });
	}),
	define_animation: step((e) => {
		e.game.am.define(e.data.id, e.data.data);
	}),
	define_moraleset: step((e) => {
		e.game.um.define_moraleset(e.data.id, e.data.data);
	}),
	define_unit: step((e) => {
		e.game.um.define_unit(e.data.id, e.data.data);
	}),
	define_base_pop: step((e) => {
		e.game.bm.define_pop(e.data.id, e.data.def);
	}),
	define_base_facility: step((e) => {
		e.game.bm.define_facility(e.data.id, e.data.def);
	}),
	spawn_unit: step((e) => {
		e.game.um.spawn_unit({ def: e.data.type, owner: e.data.owner, tile: e.data.tile, morale: e.data.morale,
			health: e.data.health });
	}),
	despawn_unit: step((e) => {
		e.game.um.despawn_unit(e.data.unit);
	}),
	spawn_base: step((e) => {
		e.game.bm.spawn_base(e.data.owner, e.data.tile, { facilities: e.data.facilities,
			production: 'STOCKPILE_ENERGY' });
	}),
	add_base_pop: step((e) => {
		let base = e.data.base;
		e.game.get('f_base_reset_nutrients')(e.game, base);
		let pop = base.create_pop({ type: e.data.type, worked_tile: e.data.worked_tile });
		if (#is_defined(e.data.worked_tile)) {
			e.game.get('f_base_pop_work_tile')(base, pop, e.data.worked_tile);
		}
	}),
	remove_base_pop: step((e) => {
		let base = e.data.base;
		e.game.get('f_base_reset_nutrients')(e.game, base);
		e.game.get('f_base_pop_unwork_tile')(base, e.data.pop);
		base.destroy_pop(e.data.pop);
	}),
	add_production_choice: step((e) => {
		e.data.player.add_production_choice(e.data.id, e.data.data);
	}),
	add_player_value: step((e) => {
		e.data.player.add_value(e.data.key, #to_float(e.data.value));
	}),
	advance_base: step((e) => {
		let base = e.data.base;
		for (key in e.data.values) {
			base.set(key, e.data.values[key]);
		}
		if (#is_defined(e.data.facility)) {
			base.add_facility(e.data.facility);
		}
		if (#is_defined(e.data.production)) {
			base.set_production(e.data.production);
		}
	}),
	complete_turn: step((e) => {
		e.game.complete_turn(e.caller);
		let done = true;
		for (player of e.game.get_players()) {
			if (!e.game.is_turn_complete(player.id)) {
				done = false;
			}
		}
		if (done) {
			e.game.event('advance_turn', { turn_id: e.game.get_turn() + 1 });
		}
	}),
	advance_turn: step((e) => {
		e.game.advance_turn(e.data.turn_id);
	})
};

return (game) => {
	for (name in handlers) {
		game.register_event(name, handlers[name]);
	}
};
