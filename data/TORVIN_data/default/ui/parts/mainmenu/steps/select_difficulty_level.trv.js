return (i) => {
	let entry = (level) => {
		return [level, () => {
			i.settings.global.difficulty_level = level;
			i.steps.select_rules(i);
		}];
	};
	let entries = [];
	for (level of i.settings.global.rules.difficulty_levels) {
		entries :+ entry(level);
	}
	i.sliding.show({
		title: 'Pick a difficulty level',
		entries: entries
	});
};
