// The interface elements without a game: run with "--mainscript uidemo".
#main((torvin) => {
	let ui = torvin.ui;
	let root = ui.root;
	let tex = 'textures/demotex.png';

	ui.class('side-square', { width: 20, height: 20 });
	ui.class('side-square-alt', { width: 30, height: 30 });
	ui.class('text1');
	ui.class('text2');
	ui.class('text3');
	ui.class('balltext', { align: 'center', text: 'ball', color: '#ffffff' });
	// The three ways of giving a class its parent and its properties.
	ui.class('ball1', { width: 20, height: 20, background: 'blue' });
	ui.class('ball1text', 'balltext', { font: ':16' });
	ui.class('ball2', { width: 30, height: 30, background: 'rgb(0, 255, 0)' });
	ui.class('ball2text').extend('balltext').set({ font: ':20' });
	ui.class('ball3', { width: 40, height: 40, background: '#0000ff' });
	ui.class('ball3text', { font: ':32' }).extend('balltext');
	ui.class('button1', {
		background: '#112211',
		border: '#666666,3',
		color: '#aaffaa',
		_active: { background: '#446644' }
	});
	ui.class('button2', {
		font: ':20',
		_hover: { color: 'white', border: 'white,3', background: '#224411' },
		_active: { color: '#00ff00' }
	});
	ui.class('button-active', {
		background: '#221111',
		color: 'red',
		_hover: { background: '#442211' },
		_active: { color: '#ff0000', background: '#664444' }
	});
	ui.class('ot', { width: 100, height: 25 });
	ui.class('crclass', { background: 'rgba(0, 255, 0, 40)', width: 100, height: 100, align: 'bottom center' });
	ui.class('scroll_slider', {
		color: 'white',
		text: '?',
		background: '#660000',
		_hover: { background: '#aa0000' },
		_active: { background: '#ff4444' }
	});
	ui.class('scroll_fromto', { color: 'white', font: ':20' });
	ui.class('scroll_from', 'scroll_fromto', {
		text: '-1',
		background: '#006600',
		_hover: { background: '#00aa00' },
		_active: { background: '#44ff44' }
	});
	ui.class('scroll_to', 'scroll_fromto', {
		text: '+1',
		background: '#000066',
		_hover: { background: '#0000aa' },
		_active: { background: '#4444ff' }
	});
	ui.class('scrollbar', {
		fromto_size: 20,
		slider_size: 30,
		background: '#666666',
		class_from: 'scroll_from',
		class_to: 'scroll_to',
		class_slider: 'scroll_slider',
		min: -1.0,
		max: 1.0,
		value: 0.0,
		speed: 1.0
	});
	ui.class('vscrollbar', 'scrollbar', { scroll_type: 'vertical', width: 20 });
	ui.class('hscrollbar', 'scrollbar', { scroll_type: 'horizontal', height: 20 });
	ui.class('scrollvalue', { color: 'white', font: ':16' });
	ui.class('scrolltext', { color: 'white', font: ':18' });
	ui.class('chattext', { font: ':16', color: 'white' });
	ui.class('groupbtn', {
		width: 40,
		height: 20,
		background: 'rgb(70,70,70)',
		border: '#666666,2',
		font: ':16',
		color: 'white',
		top: 5,
		group: 'default',
		_hover: { background: 'rgb(120,120,120)' },
		_active: { background: 'white', color: 'black' }
	});

	// Exit.
	root.on('keydown', (e) => {
		if (e.code == 'ESCAPE') {
			torvin.exit();
			return true;
		}
		return false;
	});

	// Alignment squares: they grow while the mouse is over them.
	let squares = [];
	let square = (align, color) => {
		let record = { color: color };
		let element = root.surface({ class: 'side-square', align: align, background: color });
		record.element = element;
		element.on('mouseover', (e) => {
			element.background = '#ffffff';
			element.width = 30;
			element.height = 30;
			return true;
		});
		element.on('mouseout', (e) => {
			element.background = record.color;
			element.width = undefined;
			element.height = undefined;
			return true;
		});
		squares :+ element;
		return record;
	};
	square('top left', '#60a06080');
	square('top center', '#00ffff');
	square('top right', '#ff00ff80');
	square('center left', '#ffff00');
	let centre = square('center', '#00000000');
	centre.color = '#ffffff';
	centre.element.background = '#ffffff';
	square('center right', '#00ff00');
	square('bottom left', '#ff000080');
	square('bottom center', '#0000ff');
	square('bottom right', '#a060a080');

	// Nested panels; the last one passes above and below its siblings.
	let nest = root.panel({
		align: 'top right',
		right: 40,
		top: 40,
		width: 200,
		height: 200,
		background: tex + ':tint(#00ff00,0.08):stretch'
	});
	let inner = nest.panel({ left: 0, top: 0, width: 100, height: 100, background: tex + ':tint(#006600,0.5)' });
	let corners = [];
	for (align of ['bottom right', 'top right', 'top left', 'bottom left']) {
		corners :+ inner.panel({ align: align, width: 40, height: 40, background: tex + ':tint(#008800,0.6)' });
	}
	corners[1].background = '#00cc00';
	corners[3].background = '#00ee00';
	nest.panel({
		align: 'bottom right',
		right: 10,
		bottom: 10,
		width: 60,
		height: 60,
		background: tex + ':tint(#aa0000,0.2)'
	});
	nest.panel({
		align: 'top right',
		right: -10,
		top: -10,
		width: 60,
		height: 60,
		background: tex + ':tint(#0000ff,0.2):crop(5,5,8,8)'
	});
	let swapping = nest.panel({
		align: 'bottom left',
		left: -10,
		bottom: -10,
		width: 60,
		height: 60,
		background: tex + ':tint(#0000ff,0.2):crop(5,5,8,8)',
		zindex: 0.4
	});
	#async(300, () => {
		if (swapping.zindex == 0.4) {
			swapping.zindex = 0.6;
		} else {
			swapping.zindex = 0.4;
		}
		return true;
	});

	// Texts that follow their classes as the classes change.
	let texts = root.panel({ left: 40, top: 40, right: 270, height: 120, background: tex });
	texts.text({ class: 'text1', align: 'top left', text: 'TOP LEFT' });
	texts.text({ class: 'text1', align: 'top right', text: 'TOP RIGHT' });
	texts.text({ class: 'text1', align: 'bottom left', text: 'BOTTOM LEFT' });
	texts.text({ class: 'text1', align: 'bottom right', text: 'BOTTOM RIGHT' });
	texts.text({ class: 'text2', align: 'top center', top: 10, text: 'TOP' });
	texts.text({ class: 'text2', align: 'bottom center', bottom: 10, text: 'BOTTOM' });
	texts.text({ class: 'text3', align: 'center left', left: 10, text: 'LEFT' });
	texts.text({ class: 'text3', align: 'center right', right: 10, text: 'RIGHT' });
	texts.bottom = 50;
	ui.class('text1').set({ font: ':16' });
	ui.class('text2').set({ color: '#ffffff', font: ':24' });
	ui.class('text3').set({ color: ui.class('text2').color });
	ui.class('text3').set({ font: ':8' });
	ui.class('text3').unset(['font']);
	let blink = false;
	#async(1000, () => {
		blink = !blink;
		if (blink) {
			ui.class('text1').set({ color: '#ffff00ff' });
		} else {
			ui.class('text1').set({ color: '#00000000' });
		}
		return true;
	});

	// Bouncing balls.
	let AREA_WIDTH = 180;
	let AREA_HEIGHT = 420;
	let ball_area = root.panel({
		align: 'bottom right',
		right: 40,
		bottom: 40,
		width: AREA_WIDTH,
		height: AREA_HEIGHT,
		background: '#ffffff44'
	});
	let balls = [];
	let ball = (name, size, left, top, speed_x, speed_y) => {
		let element = ball_area.panel({ class: name, left: left, top: top });
		element.text({ class: name + 'text' });
		element.on('mouseover', (e) => {
			element.background = '#ffffff';
			return true;
		});
		element.on('mouseout', (e) => {
			element.background = undefined;
			return true;
		});
		let record = {
			left: left,
			top: top,
			speed_x: speed_x,
			speed_y: speed_y,
			max_left: AREA_WIDTH - size - 1,
			max_top: AREA_HEIGHT - size - 1
		};
		record.element = element;
		balls :+ record;
	};
	for (y of [0, 30, 40, 70, 80, 120, 150, 160, 170]) {
		let d = y / 40;
		ball('ball1', 20, 60 + y, 100 + 2 * y, 0 - 3 - d, 0 - 2 - d);
		ball('ball2', 30, 60 + y, 100 + 3 * y, 0 - 1 - d, 0 - 3 - d);
		ball('ball3', 40, 30 + y, y, 0 - 2 - d, 0 - 1 - d);
	}
	let move_balls = () => {
		for (b of balls) {
			if (b.left <= 0) {
				b.left = 0;
				b.speed_x = 0 - b.speed_x;
			} else {
				if (b.left >= b.max_left) {
					b.left = b.max_left;
					b.speed_x = 0 - b.speed_x;
				}
			}
			if (b.top <= 0) {
				b.top = 0;
				b.speed_y = 0 - b.speed_y;
			} else {
				if (b.top >= b.max_top) {
					b.top = b.max_top;
					b.speed_y = 0 - b.speed_y;
				}
			}
			b.left = b.left + b.speed_x;
			b.top = b.top + b.speed_y;
			b.element.left = b.left;
			b.element.top = b.top;
		}
	};

	// START and STOP of the balls.
	let start = root.button({
		class: 'button1 button2',
		align: 'bottom right',
		width: 200,
		height: 24,
		bottom: 480,
		right: 40,
		text: 'START'
	});
	start.on('mouseover', (e) => {
		for (s of squares) {
			s.class = 'side-square-alt';
		}
		return true;
	});
	start.on('mouseout', (e) => {
		for (s of squares) {
			s.class = 'side-square';
		}
		return true;
	});
	let mover = null;
	start.on('click', (e) => {
		if (mover == null) {
			mover = #async(10, () => {
				move_balls();
				return true;
			});
			start.text = 'STOP';
			start.addclass('button-active');
		} else {
			mover.stop();
			mover = null;
			start.removeclass('button-active');
			start.text = 'START';
		}
		return true;
	});

	// Counter.
	let counter = texts.panel({ align: 'center', width: 200, height: 60 });
	let counter_text = counter.text({ align: 'center', color: 'white', font: ':20', text: 'ITERATIONS: 0' });
	let iterations = 0;
	#async(10, () => {
		iterations++;
		counter_text.text = 'ITERATIONS: ' + #to_string(iterations);
		return true;
	});
	let counter_blue = true;
	counter.background = '#0000ff77';
	#async(200, () => {
		counter_blue = !counter_blue;
		if (counter_blue) {
			counter.background = '#0000ff77';
		} else {
			counter.background = 'rgba(255, 0, 0, 127)';
		}
		return true;
	});

	// Overflow.
	let overflow = root.panel({
		class: 'ot',
		height: 100,
		align: 'bottom left',
		bottom: 100,
		left: 100,
		background: 'rgba(128, 255, 128, 128)',
		overflow: 'hidden'
	});
	overflow.surface({ class: 'ot', background: 'red', align: 'top left', left: -50 });
	overflow.surface({ class: 'ot', background: 'green', align: 'top right', right: -50, top: 25 });
	overflow.surface({ class: 'ot', background: 'blue', align: 'top left', left: -50, top: 50 });
	overflow.surface({ class: 'ot', background: 'gray', align: 'top right', right: -50, top: 75 });
	#async(1000, () => {
		if (overflow.overflow == 'hidden') {
			overflow.overflow = 'visible';
		} else {
			overflow.overflow = 'hidden';
		}
		return true;
	});

	// Create and remove.
	let crpanel = texts.panel({ align: 'top center', top: 100, width: 280, height: 140 });
	let created = [];
	let create = crpanel.button({ class: 'button1 button2', align: 'top left', width: 130, height: 30, text: 'CREATE' });
	create.on('click', (e) => {
		created :+ crpanel.surface({ class: 'crclass' });
		return true;
	});
	let remove = crpanel.button({
		class: 'button1 button2 button-active',
		align: 'top right',
		width: 130,
		height: 30,
		text: 'REMOVE'
	});
	remove.on('click', (e) => {
		let last = created:~;
		if (#is_defined(last)) {
			last.remove();
		}
		return true;
	});

	// Window.
	let window = null;
	let show_window = texts.button({
		class: 'button1 button2',
		align: 'bottom right',
		bottom: 60,
		right: 100,
		width: 160,
		height: 40,
		text: 'Show Window'
	});
	show_window.on('click', (e) => {
		if (window == null) {
			let shown = root.window({
				width: 300,
				height: 200,
				background: '#333333',
				border: 'gray',
				title: 'Test Window',
				header_border: 'white',
				header_height: 30,
				header_color: 'white',
				header_font: ':24',
				header_background: 'navy'
			});
			window = shown;
			#print('Window opened');
			shown.text({ class: 'balltext', text: 'WINDOW' });
			let seconds = 0;
			shown.timer(1000, () => {
				seconds++;
				#print('Window is open for ' + #to_string(seconds) + ' seconds');
				return true;
			});
			shown.on('remove', (e) => {
				#print('Window is closed');
				window = null;
			});
			let close = shown.button({
				class: 'button1 button2 button-active',
				align: 'bottom right',
				bottom: 10,
				right: 10,
				width: 100,
				height: 30,
				text: 'CLOSE'
			});
			close.on('click', (e) => {
				shown.remove();
				return true;
			});
			let block = shown.button({
				class: 'button1 button2',
				align: 'bottom left',
				bottom: 10,
				left: 10,
				width: 100,
				height: 30,
				text: 'BLOCK'
			});
			block.on('click', (e) => {
				if (#is_defined(shown.blocker)) {
					shown.blocker = undefined;
					block.text = 'BLOCK';
				} else {
					shown.blocker = 'rgba(0, 0, 0, 120)';
					block.text = 'UNBLOCK';
				}
				return true;
			});
		}
		return true;
	});

	// Scroll bars.
	let scroll_bar = (bar, value_left, value_top) => {
		let value = texts.text({ class: 'scrollvalue', left: value_left, top: value_top, text: #to_string(bar.value) });
		bar.on('change', (e) => {
			value.text = #to_string(e.value);
			return true;
		});
	};
	scroll_bar(texts.scrollbar({ class: 'vscrollbar', align: 'top left', left: 30, top: 50, height: 200 }), 30, 30);
	scroll_bar(texts.scrollbar({ class: 'hscrollbar', left: 80, top: 170, width: 200, height: 20 }), 290, 175);

	// Scroll view.
	let scrollview = texts.scrollview({
		align: 'top right',
		top: 60,
		right: 40,
		width: 150,
		height: 150,
		background: '#aaaaff88',
		vscroll_class: 'vscrollbar',
		hscroll_class: 'hscrollbar',
		padding: 10
	});
	let scrolltexts = [];
	for (at of [[50, 90], [20, 40], [20, 142], [300, 30], [110, 50], [240, 130], [30, 210]]) {
		scrolltexts :+ scrollview.text({
			class: 'scrolltext',
			left: at[0],
			top: at[1],
			text: #to_string(at[0]) + 'x' + #to_string(at[1])
		});
	}
	#async(3000, () => {
		let last = scrolltexts:~;
		last.remove();
	});

	// Chat.
	let chat = texts.panel({ align: 'top center', top: 400, width: 300, height: 150 });
	let lines = chat.listview({
		top: 0,
		left: 0,
		right: 0,
		bottom: 20,
		background: '#111116',
		vscroll_class: 'vscrollbar',
		hscroll_class: 'hscrollbar',
		scroll_type: 'vertical',
		itemsize: 16,
		padding: 6,
		autoscroll: true,
		has_hscroll: false,
		max_items: 20
	});
	let chat_input = chat.input({
		class: 'chattext',
		align: 'bottom',
		width: 300,
		height: 20,
		background: '#111116',
		border: 'silver,2'
	});
	let last_line = null;
	chat_input.on('input', (e) => {
		if (e.value != '') {
			last_line = lines.text({ class: 'chattext', text: e.value });
			chat_input.value = '';
			#async(1500, () => {
				if (last_line != null) {
					last_line.remove();
					last_line = null;
				}
			});
		}
		return true;
	});

	// Recursive panels.
	let nested = texts.panel({ align: 'bottom right', bottom: 120, right: 10, width: 180, height: 180 });
	let depth = 0;
	while (depth <= 10) {
		nested = nested.panel({
			align: 'center',
			left: depth,
			top: depth,
			right: depth,
			bottom: depth,
			background: '#44444422'
		});
		depth++;
	}
	nested.text({ align: 'center', color: 'white', font: ':16', text: 'test text' });

	// Button group.
	let group = root.panel({ left: 150, top: 90, width: 137, height: 30, background: 'rgba(125,255,255,100)' });
	let group_button = (name, left) => {
		let button = group.button({ class: 'groupbtn', left: left, text: name });
		button.on('on', (e) => {
			#print(name + ' ENABLED');
			return true;
		});
		button.on('off', (e) => {
			#print(name + ' DISABLED');
			return true;
		});
	};
	group_button('BTN1', 5);
	group_button('BTN2', 49);
	group_button('BTN3', 93);
});
