// A base screen frame's title above its body: gives the body.
return (frame, title) => {
	let header = frame.panel({ class: 'base-screen-header' });
	header.text({ class: 'base-screen-frame-title', text: title });
	return frame.panel({ class: 'base-screen-body' });
};
