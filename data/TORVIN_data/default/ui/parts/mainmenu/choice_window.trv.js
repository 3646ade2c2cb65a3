// A window with a list to choose one item from, as the service and role
// steps of a multiplayer game show it. The stored choice is preselected,
// else the list's first item; OK with nothing chosen (a list without items)
// leaves the window as it is.
return (i, p) => {
	let list = null;
	i.popup.show({
		title: p.title,
		width: p.width,
		height: p.height,
		generator: (body) => {
			if (#is_defined(p.text)) {
				body.text({ class: 'popup-text', align: 'top center', top: 5, text: p.text });
			}
			list = body.choicelist({
				left: 10,
				right: 10,
				top: p.list_top,
				keyboard: true,
				itemclass: 'popup-list-button',
				itemheight: 19,
				itempadding: 1,
				items: p.items
			});
			let stored = p.get();
			if (stored != 'none') {
				list.value = stored;
			}
		},
		buttons: [
			{
				style: { text: 'OK', align: 'left', is_ok: true },
				onclick: (e) => {
					let value = list.value;
					if (value != '') {
						p.set(value);
						p.next(value);
					}
				}
			},
			{
				style: { text: 'Cancel', align: 'right', is_cancel: true },
				onclick: (e) => {
					i.popup.back();
				}
			}
		]
	});
};
