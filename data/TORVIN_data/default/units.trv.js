// The units of the default game: definitions, what a turn does to them,
// and the animations of their fights.
let defs = #include('units/defs');
let turns = #include('units/turns');
let animations = #include('units/animations');

return {
	configure: (game) => {
		turns.configure(game);
	},
	define: (game) => {
		defs.define(game);
		animations.define(game);
	}
};
