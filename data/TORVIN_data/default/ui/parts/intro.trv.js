// The logo, left once: on Escape or when its time is up, whichever comes
// first (removing the logo ends both its timer and its listening).
return (m) => {
	m.torvin.on('intro', (e) => {
		let logo = m.root.surface({
			align: 'center',
			width: 800,
			height: 600,
			background: 'logo.pcx'
		});
		let leave = () => {
			logo.remove();
			m.torvin.mainmenu();
		};
		logo.listen(m.root, 'keydown', (e) => {
			if (e.code == 'ESCAPE') {
				leave();
				return true;
			}
			return false;
		});
		logo.timer(1000, () => {
			leave();
		});
	});
};
