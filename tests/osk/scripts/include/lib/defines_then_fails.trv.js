let registry = #include('registry');
registry.handlers :+ () => {
	return 'handler of a failed include';
};
let broken = 1 + 'one';
