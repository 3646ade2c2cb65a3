// The preview follows the highlighted entry; going back puts its default back.
return (i) => {
	let entry = (label, value, type) => {
		return [label, () => {
			i.settings.global.map.ocean_coverage = value;
			i.steps.customize_erosive_forces(i);
		}, () => {
			i.set_customize_preview({ ocean_coverage_type: type });
		}];
	};
	i.sliding.show({
		title: 'Select ocean coverage',
		entries: [
			entry('30-50% of surface', 0.4, 1),
			entry('50-70% of surface', 0.6, 2),
			entry('70-90% of surface', 0.8, 3)
		],
		destructor: () => {
			i.set_customize_preview({ ocean_coverage_type: i.customize_preview_defaults.ocean_coverage_type });
		}
	});
};
