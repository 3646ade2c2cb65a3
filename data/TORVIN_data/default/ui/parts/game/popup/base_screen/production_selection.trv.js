// The production choice: a grid of what the base can build, chosen by mouse
// or arrow keys and confirmed by OK or a second click.
let ITEM_WIDTH = 132;
let ITEM_HEIGHT = 105;
let ITEM_PADDING = 3;
let ITEMS_IN_ROW = 5;
let ITEM_CLASS = 'base-screen-production-item';
let ACTIVE_CLASS = 'base-screen-production-item-active';

let panel = {};

// The time text of a choice.
panel.eta_text = (choice, accumulated, minerals_per_turn) => {
	if (#is_defined(choice.cost)) {
		// Without minerals coming in nothing is ever done.
		if (minerals_per_turn <= 0) {
			return 'No Minerals';
		}
		let left = choice.cost - accumulated;
		if (left < 0) {
			left = 0;
		}
		let turns = #ceil(#to_float(left) / #to_float(minerals_per_turn));
		if (turns == 1) {
			return '1 turn';
		}
		return #to_string(turns) + ' turns';
	}
	if (choice.id == 'STOCKPILE_ENERGY') {
		return #to_string(#floor(#to_float(minerals_per_turn) / 2.0)) + ' Energy per turn';
	}
	return '';
};

panel.init = (c) => {
	panel.c = c;
	panel.game = c.game;
	panel.colors = c.INTENT_COLORS;
	panel.visible = false;
	panel.base = null;
	panel.grid = [];
	panel.selected_production = null;
	panel.selected_item = null;
	panel.pending_production = null;
	panel.pending_item = null;
	panel.current_grid_x = 0;
	panel.current_grid_y = 0;
	panel.initial_grid_x = 0;
	panel.initial_grid_y = 0;
	panel.area = c.body.panel({ class: 'default-panel', top: 0, left: 0, right: 0, bottom: 0 });
	panel.area.hide();
	c.body.on('keydown', (e) => {
		if (!panel.visible) {
			return false;
		}
		let x = panel.current_grid_x;
		let y = panel.current_grid_y;
		let moved = false;
		if (e.code == 'LEFT') {
			if (x > 0) {
				x--;
				moved = true;
			}
		} else if (e.code == 'RIGHT') {
			if (x < ITEMS_IN_ROW - 1) {
				x++;
				moved = true;
			}
		} else if (e.code == 'UP') {
			if (y > 0) {
				y--;
				moved = true;
			}
		} else if (e.code == 'DOWN') {
			y++;
			moved = true;
		} else {
			return false;
		}
		let index = y * ITEMS_IN_ROW + x;
		if (moved && index < #sizeof(panel.grid)) {
			panel.grid[index].el.trigger('mousedown', {});
		}
		return true;
	});
	return panel.area;
};

panel.show = () => {
	panel.visible = true;
	panel.area.show();
};

panel.hide = () => {
	panel.visible = false;
	panel.area.hide();
};

let make_pending = (item) => {
	if (panel.pending_item != null) {
		panel.pending_item.el.class = ITEM_CLASS;
	}
	item.el.class = ACTIVE_CLASS;
	panel.pending_item = item;
	panel.pending_production = item.id;
	panel.current_grid_x = item.x;
	panel.current_grid_y = item.y;
};

let add_choice = (choice, x, y, accumulated, minerals_per_turn) => {
	let color = panel.colors[choice.intent];
	let is_current = choice.id == panel.selected_production;
	let item_class = ITEM_CLASS;
	if (is_current) {
		item_class = ACTIVE_CLASS;
	}
	let el = panel.area.panel({
		class: item_class,
		left: ITEM_PADDING + x * (ITEM_WIDTH + ITEM_PADDING),
		top: ITEM_PADDING + y * (ITEM_HEIGHT + ITEM_PADDING)
	});
	el.text({ class: 'base-screen-production-title', color: color, text: choice.name });
	if (choice.type == 'unit') {
		el.surface({ class: 'base-screen-production-preview-unit', background: choice.texture + ':stretch' });
	} else {
		el.surface({
			class: 'base-screen-production-preview',
			background: choice.texture + ':tint(' + color + ',1.0):stretch'
		});
	}
	el.text({ class: 'base-screen-production-eta', text: panel.eta_text(choice, accumulated, minerals_per_turn) });
	let hint = '';
	if (#is_defined(choice.hint)) {
		hint = choice.hint;
	}
	el.text({ class: 'base-screen-production-hint', text: hint });
	let item = {
		id: choice.id,
		x: x,
		y: y
	};
	item.el = el;
	if (is_current) {
		panel.selected_item = item;
		panel.pending_item = item;
		panel.current_grid_x = x;
		panel.current_grid_y = y;
		panel.initial_grid_x = x;
		panel.initial_grid_y = y;
	}
	el.on('mousedown', (e) => {
		let is_left = #is_defined(e.button) && e.button == 'left';
		let is_raised = !#is_defined(e.button);
		if (panel.pending_item != null && panel.pending_item.id == item.id) {
			if (is_left) {
				panel.submit();
			}
		} else if (is_left || is_raised) {
			make_pending(item);
		}
		return true;
	});
	panel.grid :+ item;
};

panel.set = (data) => {
	let base = data.base;
	panel.base = base;
	panel.grid = [];
	panel.area.clear();
	panel.selected_item = null;
	panel.pending_item = null;
	let current = base.get_production().id;
	panel.selected_production = current;
	panel.pending_production = current;
	let accumulated = base.get('accumulated_minerals');
	if (!#is_defined(accumulated) || accumulated == null) {
		accumulated = 0;
	}
	let x = 0;
	let y = 0;
	for (choice of base.get_production_choices()) {
		let owned = choice.type == 'facility' && #is_defined(choice.facility_id) && base.has_facility(choice.facility_id);
		if (!owned) {
			add_choice(choice, x, y, accumulated, data.minerals_per_turn);
			x++;
			if (x >= ITEMS_IN_ROW) {
				x = 0;
				y++;
			}
		}
	}
};

panel.reset = () => {
	if (panel.selected_production != null && panel.selected_item != null &&
		panel.pending_production != panel.selected_production) {
		panel.pending_item.el.class = ITEM_CLASS;
		panel.selected_item.el.class = ACTIVE_CLASS;
		panel.pending_item = panel.selected_item;
		panel.pending_production = panel.selected_production;
		panel.current_grid_x = panel.initial_grid_x;
		panel.current_grid_y = panel.initial_grid_y;
	}
};

panel.submit = () => {
	if (panel.pending_production != panel.selected_production) {
		let data = {};
		data.base = panel.base;
		data.id = panel.pending_production;
		panel.game.event('set_base_production', data);
		panel.reset();
	}
	panel.c.utils.hide_production_selection();
};

return panel;
