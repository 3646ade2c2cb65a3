// The objects on the selected tile, left to right: its base first, then its
// units. Choosing one selects it in the game.
let OBJECT_WIDTH = 57;

let section = {};

section.init = (pp) => {
	let ui = pp.ui;
	let game = pp.game;
	let popups = pp.modules.popup;
	let preview = pp.sections.object_preview;
	ui.class('bottombar-objects-list-item', {
		width: OBJECT_WIDTH,
		height: 46,
		_hover: {
			border: 'rgb(14,40,49),1'
		},
		_active: {
			border: 'rgb(28,80,99),1'
		}
	});
	ui.class('bottombar-objects-list-item-preview', {
		width: OBJECT_WIDTH,
		height: 40
	});
	ui.class('bottombar-objects-list-item-text', {
		font: 'arialnb.ttf:12',
		color: 'rgb(235,235,235)',
		align: 'bottom center',
		bottom: 4
	});
	let panel = pp.el.panel({ class: 'bottombar-panel', align: 'bottom', bottom: 7, left: 245, right: 258, height: 58 });
	let frame = panel.panel({ class: 'bottombar-panel-inner' });
	section.frame = frame;

	// Built by assignment: an object literal would store copies.
	let state = {
		list: null,
		width: 0,
		units: {},
		base: null,
		items: {},
		active_item: null,
		selected_tile: null,
		selected_object: null,
		turn_active: true
	};
	section.state = state;

	let same_tile = (a, b) => {
		return a != null && b != null && a.x == b.x && a.y == b.y;
	};
	let item_key = (object) => {
		return #classof(object) + '_' + #to_string(object.id);
	};

	let clear_active = () => {
		if (state.active_item != null) {
			state.active_item.active = false;
			state.active_item = null;
		}
	};
	let set_active = (item) => {
		if (state.active_item != null) {
			state.active_item.active = false;
		}
		state.active_item = item;
		if (item != null) {
			item.active = true;
		}
	};
	let activate_object = (object) => {
		let key = item_key(object);
		let item = state.items[key];
		if (#is_defined(item)) {
			set_active(item);
		}
	};

	let add_object = (object) => {
		let object_class = #classof(object);
		let item = null;
		if (object_class == 'Unit') {
			item = state.list.panel({ class: 'bottombar-objects-list-item', id: 'item_Unit', left: state.width });
			item.widget({ class: 'bottombar-objects-list-item-preview', type: 'unit-preview', data: { unit: object }, top: 0 - 2 });
			item.text({ class: 'bottombar-objects-list-item-text', text: pp.get_stats_str(object) });
			item.on('mousedown', (e) => {
				popups.hide('base_screen');
				clear_active();
				game.select_unit(object);
				return true;
			});
			let id = #to_string(object.id);
			state.units[id] = object;
		} else if (object_class == 'Base') {
			item = state.list.panel({ class: 'bottombar-objects-list-item', id: 'item_Base', left: state.width });
			item.widget({ class: 'bottombar-objects-list-item-preview', type: 'base-preview', data: { base: object }, top: 2 });
			item.on('mousedown', (e) => {
				let selected = state.selected_object;
				if (selected == null || #classof(selected) != 'Base' || selected.id != object.id) {
					clear_active();
					game.select_base(object);
				}
				return true;
			});
			state.base = object;
		} else {
			throw GameError('Unknown object type: ' + object_class);
		}
		item.on('mouseover', (e) => {
			preview.show(object);
			return false;
		});
		item.on('mouseout', (e) => {
			preview.show(state.selected_object);
			return false;
		});
		let key = item_key(object);
		state.items[key] = item;
		state.width = state.width + OBJECT_WIDTH;
		let selected = state.selected_object;
		if (selected != null && item_key(selected) == item_key(object)) {
			set_active(item);
		}
	};

	let fill = (tile) => {
		clear_active();
		if (state.list != null) {
			state.list.remove();
		}
		state.units = {};
		state.base = null;
		state.items = {};
		state.width = 0;
		state.list = frame.scrollview({
			left: 2,
			right: 2,
			top: 1,
			bottom: 0 - 8,
			padding: 2,
			has_hscroll: true,
			has_vscroll: false
		});
		let base = tile.get_base();
		if (base != null) {
			add_object(base);
		}
		for (unit of tile.get_units()) {
			add_object(unit);
		}
		state.selected_tile = tile;
	};
	section.fill = fill;

	pp.map.on('unit_preview', (e) => {
		let unit = e.unit;
		if (unit != null) {
			let tile = unit.get_tile();
			if (!same_tile(tile, state.selected_tile)) {
				fill(tile);
			}
			let id = #to_string(unit.id);
			if (!#is_defined(state.units[id])) {
				add_object(unit);
			}
		}
	});
	// A base gone meanwhile comes as null: the list stays as it was.
	pp.map.on('base_preview', (e) => {
		if (e.base == null) {
			return;
		}
		let tile = e.base.get_tile();
		if (!same_tile(tile, state.selected_tile)) {
			fill(tile);
		}
	});
	pp.map.on('tile_preview', (e) => {
		if (!same_tile(e.tile, state.selected_tile)) {
			fill(e.tile);
		}
	});

	game.on('unit_select', (e) => {
		popups.hide('base_screen');
		activate_object(e.unit);
		state.selected_object = e.unit;
	});
	game.on('base_select', (e) => {
		let base = e.base;
		clear_active();
		if (base == null) {
			return;
		}
		// Once the list has settled on the base's tile.
		frame.timer(0, () => {
			activate_object(base);
			let previous = state.selected_object;
			state.selected_object = base;
			popups.set('base_screen', { base: base });
			popups.show('base_screen', (answer) => {
				state.selected_object = null;
				if (previous != null && #classof(previous) == 'Unit') {
					clear_active();
					game.select_unit(previous);
				} else if (previous == null && state.selected_tile != null) {
					game.select_tile(state.selected_tile);
				}
			});
			return false;
		});
	});
	game.on('tile_select', (e) => {
		state.selected_object = null;
		clear_active();
	});
	game.on('turn_advance', (e) => {
		state.selected_object = null;
		clear_active();
	});
	game.on('turn_status', (e) => {
		state.turn_active = e.status == 'active';
	});

	frame.on('keydown', (e) => {
		if (popups.is_shown() || !state.turn_active || !#is_empty(e.modifiers) || e.code != 'ENTER') {
			return false;
		}
		if (state.base != null) {
			game.select_base(state.base);
		} else if (state.selected_object == null) {
			for (id in state.units) {
				game.select_unit(state.units[id]);
				break;
			}
		}
		return true;
	});
};

return section;
