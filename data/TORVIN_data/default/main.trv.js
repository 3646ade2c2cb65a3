// The program's entry: the interface is set up before anything runs, and
// nothing starts a game until the interface does.
#main((torvin) => {
	let ui = #include('ui/ui');
	ui(torvin);
	torvin.run();
});
