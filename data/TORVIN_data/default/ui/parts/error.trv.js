// The error window over a darkened screen. Scripts raise it through
// torvin.ui.error; the application raises "error_popup" for errors of a
// running game.
//
// A message is shown whole, a row of text for each of its lines (tabs as
// blanks); a line wider than the screen allows is broken after its last
// blank or slash that fits, or else where it fits, so that nothing of it is
// lost. The window grows to its rows, up to the screen; a last row then
// counts the message's lines not shown, or shown only in part.
let WIDTH = 440;
let HEIGHT = 120;
let TEXT_TOP = 30;
// Room beside the lines inside the window, and around the window on the
// screen.
let SIDE = 20;
let MARGIN = 20;
let LINE_SPACING = 2;
let TAB = '    ';
// Every printable letter: no row is taller than they are together.
let LETTERS = ' !"#$%&\'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~';
// Over everything else, the game's bars (0.8 and 0.85) and the loader (0.9)
// included, so that nothing beneath takes the mouse.
let ZINDEX = 0.95;

let join = (parts, separator) => {
	let text = '';
	let first = true;
	for (part of parts) {
		if (!first) {
			text += separator;
		}
		text += part;
		first = false;
	}
	return text;
};

// The pieces of one line, each as wide as `fits` allows, that together are
// the line; past `limit` pieces the rest is left as one.
let wrap = (line, fits, limit) => {
	let pieces = [];
	let rest = line;
	while (#sizeof(pieces) < limit && !fits(rest)) {
		let count = 0;
		let after_break = 0;
		while (fits((rest)[0::count + 1])) {
			let c = (rest)[count::count + 1];
			count++;
			if (c == ' ' || c == '/') {
				after_break = count;
			}
		}
		// Not even one character fits: it goes alone.
		if (count == 0) {
			count = 1;
		}
		// A break near the start would leave most of the room empty.
		if (after_break * 2 > count) {
			count = after_break;
		}
		pieces :+ (rest)[0::count];
		rest = (rest)[count::];
	}
	pieces :+ rest;
	return pieces;
};

return (m) => {
	let show = (text, on_close) => {
		let window = m.root.window({
			class: 'window',
			title: 'ERROR',
			width: WIDTH,
			height: HEIGHT,
			blocker: 'rgba(0, 0, 0, 120)',
			zindex: ZINDEX
		});

		// Measured in the lines' own class.
		let probe = window.text({ class: 'popup-text' });
		let room = m.ui.get_width() - 2 * MARGIN - 2 * SIDE;
		let fits = (piece) => {
			probe.text = piece;
			return probe.width <= room;
		};
		probe.text = LETTERS;
		let step = probe.height + LINE_SPACING;
		let most = #max(1, (m.ui.get_height() - 2 * MARGIN - HEIGHT) / step + 1);

		// Broken no further than the window can show.
		let sources = #split(text, '\n');
		let lines = [];
		// The message's line of each row.
		let owners = [];
		let index = 0;
		for (source of sources) {
			if (#sizeof(lines) <= most) {
				for (piece of wrap(join(#split(source, '\t'), TAB), fits, most - #sizeof(lines))) {
					lines :+ piece;
					owners :+ index;
				}
			}
			index++;
		}
		if (#is_empty(lines)) {
			lines :+ '';
		}
		// The last row then counts the lines from the first one it hides.
		if (#sizeof(lines) > most) {
			let shown = [];
			for (line of lines) {
				if (#sizeof(shown) < most - 1) {
					shown :+ line;
				}
			}
			shown :+ ('... and ' + #to_string(#sizeof(sources) - owners[most - 1]) + ' more lines');
			lines = shown;
		}
		let widest = 0;
		for (line of lines) {
			probe.text = line;
			widest = #max(widest, probe.width);
		}
		probe.remove();

		let width = #max(WIDTH, widest + 2 * SIDE);
		window.width = width;
		window.height = HEIGHT + (#sizeof(lines) - 1) * step;
		if (#sizeof(lines) == 1) {
			window.text({ class: 'popup-text', align: 'top center', top: TEXT_TOP, text: lines[0] });
		} else {
			// Left-aligned, the block in the middle.
			let left = (width - widest) / 2;
			let top = TEXT_TOP;
			for (line of lines) {
				window.text({ class: 'popup-text', align: 'top left', left: left, top: top, text: line });
				top += step;
			}
		}

		let footer = window.panel({ class: 'popup-footer' });
		let button = footer.button({ class: 'popup-button', text: 'OK', align: 'center' });
		let close = () => {
			window.remove();
			return on_close();
		};
		button.on('click', (e) => {
			return close();
		});
		// Every key stays with the window while it is open.
		button.on('keydown', (e) => {
			if (e.code == 'ENTER' || (e.code == 'ESCAPE' && #is_empty(e.modifiers))) {
				return close();
			}
			return true;
		});
	};
	m.ui.on('error', (e) => {
		show(e.error, e.on_close);
	});
	m.ui.on('error_popup', (e) => {
		show(e.text, () => {
			e.on_close();
			return true;
		});
	});
};
