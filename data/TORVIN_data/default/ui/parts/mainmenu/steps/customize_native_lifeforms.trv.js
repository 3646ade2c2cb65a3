// The preview follows the highlighted entry; going back puts its default back.
return (i) => {
	let entry = (label, value, type) => {
		return [label, () => {
			i.settings.global.map.native_lifeforms = value;
			i.steps.customize_cloud_cover(i);
		}, () => {
			i.set_customize_preview({ native_lifeforms_type: type });
		}];
	};
	i.sliding.show({
		title: 'Native life forms',
		entries: [
			entry('Rare', 0.25, 1),
			entry('Average', 0.5, 2),
			entry('Abundant', 0.75, 3)
		],
		destructor: () => {
			i.set_customize_preview({ native_lifeforms_type: i.customize_preview_defaults.native_lifeforms_type });
		}
	});
};
