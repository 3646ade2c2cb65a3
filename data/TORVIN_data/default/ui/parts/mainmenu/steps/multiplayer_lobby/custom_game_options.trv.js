// Room for options that a game's rules may add; the default rules add none.
return (ii) => {
	return ii.make_section('Custom Game Options', { top: 363, width: 788, height: 204 }, (body, ii) => {}, null);
};
