// The facilities a base can hold.

// id, name, description, intent, hint, cost, picture under "facs/".
let facilities = [
	['HEADQUARTERS', 'Headquarters',
		'Administrative center of your colony. +1 ENERGY. No inefficiency. Enemy probe teams may not attempt mind control here.',
		'build', 'Efficiency', 40, 'fac001.pcx'],
	['RECYCLING_TANKS', 'Recycling Tanks',
		'Increases NUTRIENT, MINERALS and ENERGY output of base square.',
		'explore', 'Bonus Resources', 32, 'fac003.pcx']
];

return {
	define: (game) => {
		for (facility of facilities) {
			game.event('define_base_facility', {
				id: facility[0],
				def: {
					name: facility[1],
					description: facility[2],
					intent: facility[3],
					hint: facility[4],
					cost: facility[5],
					render: { type: 'sprite', file: 'facs/' + facility[6], x: 0, y: 0, w: 215, h: 215 }
				}
			});
		}
	}
};
