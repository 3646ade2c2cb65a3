// The preview follows the highlighted entry; going back puts its default back.
return (i) => {
	let entry = (label, value, type) => {
		return [label, () => {
			i.settings.global.map.cloud_cover = value;
			i.steps.select_difficulty_level(i);
		}, () => {
			i.set_customize_preview({ cloud_cover_type: type });
		}];
	};
	i.sliding.show({
		title: 'Select cloud cover',
		entries: [
			entry('Sparse', 0.25, 1),
			entry('Average', 0.5, 2),
			entry('Dense', 0.75, 3)
		],
		destructor: () => {
			i.set_customize_preview({ cloud_cover_type: i.customize_preview_defaults.cloud_cover_type });
		}
	});
};
