// The frame of the interface, set up at start and again after every reset:
// the style sheets, then the parts, which only register their handlers.
let sheets = ['common', 'system', 'popup', 'lobby'];
let parts = ['nebupath_prompt', 'intro', 'mainmenu/mainmenu', 'error', 'loader', 'game/game'];

return (torvin) => {
	for (sheet of sheets) {
		let define = #include('styles/' + sheet);
		define(torvin.ui);
	}
	// Built by assignment: an object literal would store copies of them.
	let m = {};
	m.utils = #include('utils/utils');
	m.torvin = torvin;
	m.ui = torvin.ui;
	m.root = torvin.ui.root;
	for (part of parts) {
		let setup = #include('parts/' + part);
		setup(m);
	}
};
