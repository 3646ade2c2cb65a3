// The production choices every player starts with, as ids and the data of
// their `add_production_choice` events. Until technologies exist they are
// the same for everyone; a base needs STOCKPILE_ENERGY to be spawned.
return [
	['RECYCLING_TANKS', { type: 'facility', id: 'RECYCLING_TANKS', hint: 'Bonus Resources' }],
	['STOCKPILE_ENERGY', {
		type: 'custom',
		name: 'Stockpile Energy',
		render: { type: 'sprite', file: 'facs/fac038.pcx', x: 0, y: 0, w: 215, h: 215 },
		hint: 'Minerals to Energy',
		intent: 'build'
	}],
	['MIND_WORMS', { type: 'unit', id: 'MindWorms' }]
];
