// The preview of the unit or base under the pointer or selected: its
// picture and a few lines about it.
let LINE_COLOR = 'rgb(116,156,56)';
let MORALE_SET = 'NATIVE';

let section = {};

section.init = (pp) => {
	pp.ui.class('bottombar-object-preview', {
		align: 'top center',
		top: 12,
		width: 100,
		height: 75
	});
	let panel = pp.el.panel({ class: 'bottombar-panel', align: 'top left', top: 59, bottom: 7, left: 6, width: 129 });
	section.frame = panel.panel({ class: 'bottombar-panel-inner' });
	section.game = pp.game;
	section.get_stats_str = pp.get_stats_str;
	section.picture = null;
	section.picture_class = '';
	section.lines = null;
	section.morales = null;
	pp.map.on('unit_preview', (e) => {
		section.show(e.unit);
	});
	pp.map.on('base_preview', (e) => {
		section.show(e.base);
	});
};

// The morale names, fetched once.
let morale_name = (morale) => {
	if (section.morales == null) {
		section.morales = section.game.get_um().get_moraleset(MORALE_SET);
	}
	if (morale < 0 || morale >= #sizeof(section.morales)) {
		#print('Morale not found: ' + MORALE_SET + '/' + #to_string(morale));
		return '(???)';
	}
	return section.morales[morale];
};

// The movement with at most two decimals, as 1.0 or 0.33.
section.movement_text = (movement) => {
	return #to_string(#to_float(#round(movement * 100.0)) / 100.0);
};

section.lines_of = (object) => {
	let object_class = #classof(object);
	if (object_class == 'Unit') {
		// Array items from locals: a member read there would stay a reference.
		let name = object.get_def().name;
		let stats = section.get_stats_str(object);
		let morale = morale_name(object.morale);
		let lines = [[name, 16, 'center'], [stats, 14, 'center'], [morale, 14, 'left']];
		if (!object.is_immovable) {
			let moves = 'Moves: ' + section.movement_text(object.movement);
			lines :+ [moves, 14, 'left'];
		}
		return lines;
	}
	if (object_class == 'Base') {
		let name = object.name;
		return [[name, 14, 'center'], ['Producing:', 14, 'left']];
	}
	throw GameError('Unknown object class: ' + object_class);
};

section.show = (object) => {
	if (section.lines != null) {
		section.lines.remove();
		section.lines = null;
	}
	if (object == null) {
		if (section.picture != null) {
			section.picture.remove();
			section.picture = null;
			section.picture_class = '';
		}
		return;
	}
	let lines = section.lines_of(object);
	let object_class = #classof(object);
	let data = {};
	let type = 'unit-preview';
	if (object_class == 'Unit') {
		data.unit = object;
	} else {
		data.base = object;
		type = 'base-preview';
	}
	if (section.picture != null && section.picture_class != object_class) {
		section.picture.remove();
		section.picture = null;
	}
	if (section.picture == null) {
		section.picture = section.frame.widget({ class: 'bottombar-object-preview', type: type, data: data });
		section.picture_class = object_class;
	} else {
		section.picture.data = data;
	}
	section.lines = section.frame.listview({ left: 3, right: 3, top: 86, bottom: 3, itemsize: 17 });
	for (line of lines) {
		let properties = {
			text: line[0],
			color: LINE_COLOR,
			font: 'arialnb.ttf:' + #to_string(line[1]),
			align: 'top ' + line[2]
		};
		if (line[2] == 'left') {
			properties.left = 3;
		}
		section.lines.text(properties);
	}
};

return section;
