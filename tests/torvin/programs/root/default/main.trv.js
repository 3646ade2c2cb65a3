// Entries run after every main script was included, in the order they were
// registered, each with the same torvin object.
let lib = #include('lib/greeting');
#print(lib.text);
let first = null;
#main((torvin) => {
	first = torvin;
	#print('first entry', #classof(torvin), #classof(torvin.ui), #classof(torvin.game), #classof(torvin.config));
	#print('datapath', torvin.config.datapath, 'mods', torvin.config.mods);
});
#main((torvin) => {
	#print('second entry, same object:', torvin == first);
	// Members are read-only.
	try {
		torvin.run = 1;
	} catch {
		: (e) => {
			#print(e.type, e.reason);
		}
	}
	// Exit only asks for the end: the mod's entry still runs.
	torvin.exit();
});
