// The kinds of people a base holds, with their portraits: one or two for a
// human faction (from "newicons.pcx"), one for a progenitor faction (from
// "aliencit.pcx").

// id, name, human portrait columns, progenitor portrait columns, extra
// properties.
let pops = [
	['WORKER', 'Worker', [79, 118], [40], { tile_worker: true }],
	['TALENT', 'Talent', [1, 40], [1], { tile_worker: true }],
	['DOCTOR', 'Doctor', [352], [196], {}],
	['TECHNICIAN', 'Technician', [313], [157], {}],
	['LIBRARIAN', 'Librarian', [391], [235], {}],
	['ENGINEER', 'Engineer', [430], [274], {}],
	['EMPATH', 'Empath', [469], [313], {}],
	['THINKER', 'Thinker', [508], [352], {}],
	['TRANSCEND', 'Transcend', [547], [391], {}],
	['DRONE', 'Drone', [157, 196], [79], {}],
	['DRONEPLUS', 'Drone', [235, 274], [118], {}]
];

let portraits = (file, y, columns) => {
	let renders = [];
	for (x of columns) {
		renders :+ { type: 'sprite', file: file, x: x, y: y, w: 38, h: 48 };
	}
	return renders;
};

return {
	define: (game) => {
		for (pop of pops) {
			game.event('define_base_pop', {
				id: pop[0],
				def: {
					name: pop[1],
					renders_human: portraits('newicons.pcx', 501, pop[2]),
					renders_progenitor: portraits('aliencit.pcx', 41, pop[3])
				} + pop[4]
			});
		}
	}
};
