// The preview follows the highlighted entry; going back puts its default back.
return (i) => {
	let entry = (label, value, type) => {
		return [label, () => {
			i.settings.global.map.erosive_forces = value;
			i.steps.customize_native_lifeforms(i);
		}, () => {
			i.set_customize_preview({ erosive_forces_type: type });
		}];
	};
	i.sliding.show({
		title: 'Adjust erosive forces',
		entries: [
			entry('Strong', 0.5, 1),
			entry('Average', 0.75, 2),
			entry('Weak', 1.0, 3)
		],
		destructor: () => {
			i.set_customize_preview({ erosive_forces_type: i.customize_preview_defaults.erosive_forces_type });
		}
	});
};
