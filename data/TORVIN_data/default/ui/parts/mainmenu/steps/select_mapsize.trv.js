// A random map goes straight to the difficulty; a custom one is shaped first.
return (i) => {
	let size = (x, y) => {
		return () => {
			let map = i.settings.global.map;
			map.size_x = x;
			map.size_y = y;
			if (map.type == 'random') {
				i.steps.select_difficulty_level(i);
			} else {
				i.steps.customize_ocean_coverage(i);
			}
		};
	};
	i.sliding.show({
		title: 'Select size of planet',
		entries: [
			['Tiny Planet', size(68, 34)],
			['Small Planet', size(88, 44)],
			['Standard Planet', size(112, 56)],
			['Large Planet', size(140, 70)],
			['Huge Planet', size(180, 90)]
		]
	});
};
