// The map of the base's tiles: the population works the tiles marked with
// their yields; a click on a tile moves a worker there or away, a click on
// the base tile lets the game pick the best tiles.
let TILE_WIDTH = 100;
let TILE_HEIGHT = 50;
let BASE_LEFT = 150;
let BASE_TOP = 75;
let HIT_DISTANCE = 50;

// Tiles around the base in drawing order: the neighbour getter, the tile it
// is reached from (by its index here; -1 for the base tile), and its offset
// in tile widths and heights.
let LAYOUT = [
	['get_N', 0 - 1, 0.0, 0.0 - 1.0],
	['get_NE', 0 - 1, 0.5, 0.0 - 0.5],
	['get_E', 0 - 1, 1.0, 0.0],
	['get_SE', 0 - 1, 0.5, 0.5],
	['get_S', 0 - 1, 0.0, 1.0],
	['get_SW', 0 - 1, 0.0 - 0.5, 0.5],
	['get_W', 0 - 1, 0.0 - 1.0, 0.0],
	['get_NW', 0 - 1, 0.0 - 0.5, 0.0 - 0.5],
	['get_NW', 0, 0.0 - 0.5, 0.0 - 1.5],
	['get_NE', 0, 0.5, 0.0 - 1.5],
	['get_NE', 1, 1.0, 0.0 - 1.0],
	['get_NE', 2, 1.5, 0.0 - 0.5],
	['get_SE', 2, 1.5, 0.5],
	['get_SE', 3, 1.0, 1.0],
	['get_SE', 4, 0.5, 1.5],
	['get_SW', 4, 0.0 - 0.5, 1.5],
	['get_SW', 5, 0.0 - 1.0, 1.0],
	['get_SW', 6, 0.0 - 1.5, 0.5],
	['get_NW', 6, 0.0 - 1.5, 0.0 - 0.5],
	['get_NW', 7, 0.0 - 1.0, 0.0 - 1.0]
];

let page = {};

let key_of = (tile) => {
	return #to_string(tile.x) + '_' + #to_string(tile.y);
};

page.init = (c) => {
	c.ui.class('base-screen-middle-area-tile', {
		width: TILE_WIDTH,
		height: TILE_HEIGHT
	});
	page.game = c.game;
	page.base = null;
	page.tiles = {};
	page.el = c.area.panel({ class: 'base-screen-middle-area' });
	// Redrawn by emptying: clearing the page itself would drop its handler.
	page.drawing = page.el.area({ left: 0, top: 0, right: 0, bottom: 0 });
	page.el.on('mousedown', (e) => {
		if (#is_defined(e.button) && e.button == 'left') {
			page.click(e.x, e.y);
		}
		return true;
	});
};

// Draws one tile unless it is drawn already; gives whether it drew it.
let draw = (tile, cx, cy) => {
	let key = key_of(tile);
	if (#is_defined(page.tiles[key])) {
		return false;
	}
	let left = #round(#to_float(BASE_LEFT) + cx * #to_float(TILE_WIDTH));
	let top = #round(#to_float(BASE_TOP) + cy * #to_float(TILE_HEIGHT));
	let data = {};
	data.tile = tile;
	page.drawing.widget({ class: 'base-screen-middle-area-tile', type: 'tile-preview', data: data, left: left, top: top });
	let entry = {
		left: left - BASE_LEFT,
		top: top - BASE_TOP,
		x: left,
		y: top,
		marker: null
	};
	entry.tile = tile;
	page.tiles[key] = entry;
	return true;
};

let mark = (entry) => {
	let data = {};
	data.tile = entry.tile;
	entry.marker = page.drawing.widget({
		class: 'base-screen-middle-area-tile',
		type: 'tile-resources',
		data: data,
		left: entry.x,
		top: entry.y
	});
};

page.set = (data) => {
	let base = data.base;
	page.base = base;
	page.drawing.clear();
	page.tiles = {};
	let center = base.get_tile();
	draw(center, 0.0, 0.0);
	// The tiles drawn from each layout row, null where it was not drawn.
	let drawn = [];
	for (row of LAYOUT) {
		let from = center;
		if (row[1] >= 0) {
			from = drawn[row[1]];
		}
		let tile = null;
		if (from != null) {
			let getter = from[row[0]];
			let neighbour = getter();
			// Past the map's edge there is no neighbour.
			if (#is_defined(neighbour) && neighbour != null && draw(neighbour, row[2], row[3])) {
				tile = neighbour;
			}
		}
		drawn :+ tile;
	}
	let with_base = {};
	with_base.base = base;
	with_base.no_badge = true;
	page.drawing.widget({ type: 'base-preview', data: with_base, width: 100, height: 70, left: BASE_LEFT, top: BASE_TOP - 20 });
	let center_key = key_of(center);
	mark(page.tiles[center_key]);
	for (tile of base.get_worked_tiles()) {
		let key = key_of(tile);
		let entry = page.tiles[key];
		if (#is_defined(entry)) {
			mark(entry);
		}
	}
};

// The drawn tile whose diamond holds the point of the page, or null.
page.tile_at = (x, y) => {
	let mx = x - BASE_LEFT - TILE_WIDTH / 2;
	let my = y - BASE_TOP - TILE_HEIGHT / 2;
	for (key in page.tiles) {
		let entry = page.tiles[key];
		if (#abs(entry.left - mx) + #abs(entry.top - my) * 2 <= HIT_DISTANCE) {
			return entry;
		}
	}
	return null;
};

let send = (name, tile, pop) => {
	let data = {};
	data.base = page.base;
	data.tile = tile;
	if (pop != null) {
		data.pop = pop;
	}
	page.game.event(name, data);
};

page.click = (x, y) => {
	if (page.base == null) {
		return;
	}
	let entry = page.tile_at(x, y);
	if (entry == null) {
		return;
	}
	let base = page.base;
	let find = page.game.get('f_base_find_best_or_worst_tiles');
	let center = base.get_tile();
	if (key_of(entry.tile) == key_of(center)) {
		let pops = base.get_pops();
		let best = find(base, base.get_workable_tiles(), #sizeof(pops), 1);
		for (pop of pops) {
			if (pop.has('worked_tile')) {
				send('unwork_base_tile', pop.get('worked_tile'), null);
			}
		}
		let index = 0;
		for (pop of pops) {
			if (index < #sizeof(best)) {
				send('work_base_tile', best[index], pop);
				index++;
			}
		}
		return;
	}
	if (entry.marker != null) {
		send('unwork_base_tile', entry.tile, null);
		return;
	}
	let moved = null;
	for (pop of base.get_pops()) {
		if (moved == null && pop.get_type() != 'WORKER') {
			moved = pop;
		}
	}
	if (moved == null) {
		let worst = find(base, base.get_worked_tiles(), 1, 0 - 1);
		if (#sizeof(worst) > 0) {
			let tile = worst[0];
			if (tile.has('working_pop')) {
				moved = tile.get('working_pop');
			}
		}
	}
	if (moved != null) {
		send('work_base_tile', entry.tile, moved);
	}
};

return page;
