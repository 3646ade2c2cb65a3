// The COMMLINK button's menu has no entries yet.
return {
	init: (m) => {
		return m.create([]);
	}
};
