// Turn years come from the game core (turn id + 2100); nothing reads this yet.
return {
	starting_year: 2101,
	year_advance: 1
};
