// Asks for the legacy installation when it was not found; a path that failed
// is filled in again, under an error popup that names it.
return (m) => {
	let popups = m.utils.system_popup;
	m.torvin.on('nebupath_prompt', (e) => {
		let failed = #is_defined(e.last_failed_path);
		let value = '';
		if (failed) {
			value = e.last_failed_path;
		}
		let prompt = null;
		prompt = popups.prompt(m.ui, {
			text: 'Unable to find NEBU installation. Enter NEBU path:',
			value: value,
			oktext: 'OK',
			canceltext: 'Cancel',
			on_ok: (path) => {
				e.set_nebupath(path);
				prompt.remove();
			},
			on_cancel: () => {
				m.torvin.exit();
			}
		});
		if (failed) {
			let error = null;
			error = popups.error(m.ui, {
				texts: ['Invalid NEBU path: ' + e.last_failed_path, '  (check that it contains vendrax.exe)'],
				on_close: () => {
					error.remove();
				}
			});
		}
	});
};
