// Every refusal of the torvin object and of #main, before the game state
// exists: what each one throws, one line per call.
let check = #include('../common/check');

check('#main()', () => {
	return #main();
});
check('#main(1)', () => {
	return #main(1);
});
check('#main(f, g)', () => {
	return #main(() => {}, () => {});
});
let entry = () => {};
check('#main(variable)', () => {
	return #main(entry);
});

#main((torvin) => {
	let none = () => {};
	check('on(e)', () => {
		return torvin.on('e');
	});
	check('on(1, f)', () => {
		return torvin.on(1, none);
	});
	check('on(e, 1)', () => {
		return torvin.on('e', 1);
	});
	check('off()', () => {
		return torvin.off();
	});
	check('off(e, 1, 2)', () => {
		return torvin.off('e', 1, 2);
	});
	check('off(1)', () => {
		return torvin.off(1);
	});
	check('off(e, x)', () => {
		return torvin.off('e', 'x');
	});
	check('trigger()', () => {
		return torvin.trigger();
	});
	check('trigger(e, {}, 3)', () => {
		return torvin.trigger('e', {}, 3);
	});
	check('trigger(e, 1)', () => {
		return torvin.trigger('e', 1);
	});
	check('trigger(1)', () => {
		return torvin.trigger(1);
	});
	for (name of ['run', 'exit', 'mainmenu', 'deinit', 'init', 'connect', 'start_game']) {
		check(name + '(1)', () => {
			return torvin[name](1);
		});
	}

	// Handlers: ids, events with fields, removal by id and by name.
	let a = torvin.on('ping', (e) => {
		#print('a heard', e.n);
		return 'a';
	});
	let b = torvin.on('ping', (e) => {
		#print('b heard', e.n);
		return 'b';
	});
	#print('ids', a, b);
	check('trigger(ping)', () => {
		return torvin.trigger('ping', { n: 1 });
	});
	check('off(ping, a + 65536)', () => {
		return torvin.off('ping', a + 65536);
	});
	check('off(ping, 99)', () => {
		return torvin.off('ping', 99);
	});
	check('off(ping, a)', () => {
		return torvin.off('ping', a);
	});
	check('trigger(ping) after off a', () => {
		return torvin.trigger('ping', { n: 2 });
	});
	check('off(ping)', () => {
		return torvin.off('ping');
	});
	check('trigger(ping) after off', () => {
		return torvin.trigger('ping');
	});
	check('trigger(nothing)', () => {
		return torvin.trigger('nothing');
	});

	// Without a game state.
	check('deinit()', () => {
		return torvin.deinit();
	});
	for (name of ['init', 'mainmenu', 'connect', 'start_game']) {
		check(name + '()', () => {
			return torvin[name]();
		});
	}
	torvin.exit();
});
