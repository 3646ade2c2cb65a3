// At the start of a turn a unit that stayed put heals a little, and every
// unit that can move gets its full movement back.
return {
	configure: (game) => {
		game.get_um().on('unit_turn', (e) => {
			let unit = e.unit;
			let def = unit.get_def();
			if (!unit.moved_this_turn && unit.health < def.health_max) {
				let health = unit.health + def.health_per_turn;
				if (health > def.health_max) {
					health = def.health_max;
				}
				unit.health = health;
			}
			if (!def.is_immovable) {
				unit.movement = def.movement_per_turn;
			}
		});
	}
};
