// The mission year, the energy reserves and the eco-damage.
let panel = {};

panel.init = (c) => {
	let frame = c.body.panel({ class: 'base-screen-side-frame', align: 'top left', top: 384, left: 3, height: 55 });
	let block = frame.panel({ class: 'base-screen-block' });
	block.text({ class: 'base-screen-frame-text', top: 4, left: 5, text: 'M.Y.' });
	panel.year = block.text({ class: 'base-screen-frame-text-important', top: 4, left: 32 });
	block.text({ class: 'base-screen-frame-text', top: 19, left: 5, text: 'Energy:' });
	panel.energy = block.text({ class: 'base-screen-frame-text-important', top: 19, left: 49 });
	panel.ecodamage = block.text({ class: 'base-screen-frame-text', color: 'rgb(88,140,44)', top: 34, left: 5 });
	return frame;
};

panel.set = (data) => {
	panel.year.text = #to_string(data.year);
	panel.energy.text = #to_string(data.energy);
	panel.ecodamage.text = 'Eco-Damage: ' + #to_string(data.ecodamage);
};

return panel;
