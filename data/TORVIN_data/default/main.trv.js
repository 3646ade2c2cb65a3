// The program's entry: the game side is installed before the interface, and
// nothing starts a game until the interface does.
#main((torvin) => {
	let game = #include('game/game');
	game(torvin);
	let ui = #include('ui/ui');
	ui(torvin);
	torvin.run();
});
