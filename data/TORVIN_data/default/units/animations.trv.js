// The animations of a fight: a hit, and a unit's death.
return {
	define: (game) => {
		game.event('define_animation', {
			id: 'ATTACK_PSI',
			data: {
				type: 'frames_row',
				file: 'xi.pcx',
				row_x: 2,
				row_y: 394,
				frame_width: 43,
				frame_height: 47,
				frame_padding: 2,
				frames_count: 16,
				scale_x: 0.7,
				scale_y: 0.7,
				duration_ms: 250,
				sound: 'psi attack.wav'
			}
		});
		game.event('define_animation', {
			id: 'DEATH_PSI',
			data: {
				type: 'frames_row',
				file: 'xf.pcx',
				row_x: 2,
				row_y: 914,
				frame_width: 100,
				frame_height: 150,
				frame_center_x: 50,
				frame_center_y: 125,
				frame_padding: 2,
				frames_count: 16,
				frames_per_row: 8,
				scale_x: 1.0,
				scale_y: 1.0,
				duration_ms: 750,
				sound: 'psi blow.wav'
			}
		});
	}
};
