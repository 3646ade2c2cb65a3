// The preview of the tile under the pointer or selected: its picture, its
// terrain or its yields, and its coordinates.
let TRENCH_LEVEL = 0 - 2000;
let OCEAN_LEVEL = 0 - 1000;
let SEA_LEVEL = 0;
let ROCKINESS_LEVELS = ['?', 'Flat', 'Rolling', 'Rocky'];
let MOISTURE_LEVELS = ['?', 'Arid', 'Moist', 'Rainy'];
// Names by feature key: [on water, on land]; an empty name shows nothing.
let FEATURE_NAMES = {
	xenofungus: ['Sea Fungus', 'Xenofungus'],
	geothermal: ['Geothermal', ''],
	river: ['', 'River'],
	jungle: ['', 'Jungle'],
	dunes: ['', 'Dunes'],
	uranium: ['', 'Uranium'],
	monolith: ['Monolith', 'Monolith']
};
let BONUS_NAMES = {
	nutrient: 'Nutrient bonus',
	energy: 'Energy bonus',
	minerals: 'Minerals bonus'
};

let section = {};

// The level's name, left out past the known ones.
let level_name = (names, index) => {
	if (index < 0 || index >= 4) {
		return '';
	}
	return names[index];
};

// What the section lists for a tile, one text per line.
section.lines_of = (tile, resources_mode) => {
	let lines = [];
	if (resources_mode) {
		let resources = tile.get_resources();
		lines :+ ('Nutrients: ' + #to_string(resources.NUTRIENTS));
		lines :+ '';
		lines :+ ('Minerals: ' + #to_string(resources.MINERALS));
		lines :+ '';
		lines :+ ('Energy: ' + #to_string(resources.ENERGY));
		lines :+ '';
	} else {
		let is_water = !tile.is_land;
		if (is_water) {
			if (tile.elevation < TRENCH_LEVEL) {
				lines :+ 'Ocean Trench';
			} else if (tile.elevation < OCEAN_LEVEL) {
				lines :+ 'Ocean';
			} else {
				lines :+ 'Ocean Shelf';
			}
			lines :+ ('Depth: ' + #to_string(SEA_LEVEL - tile.elevation));
		} else {
			lines :+ ('Elev:' + #to_string(tile.elevation));
			lines :+ (level_name(ROCKINESS_LEVELS, tile.rockiness) + ' & ' + level_name(MOISTURE_LEVELS, tile.moisture));
		}
		let side = 1;
		if (is_water) {
			side = 0;
		}
		for (key in tile.features) {
			if (tile.features[key] && #is_defined(FEATURE_NAMES[key])) {
				let name = FEATURE_NAMES[key][side];
				if (name != '') {
					lines :+ name;
				}
			}
		}
		for (key in tile.bonuses) {
			if (tile.bonuses[key] && #is_defined(BONUS_NAMES[key])) {
				lines :+ BONUS_NAMES[key];
			}
		}
	}
	// Keeps the last real line clear of the list's bottom edge.
	lines :+ '';
	return lines;
};

section.init = (pp) => {
	pp.ui.class('tile-preview-line', {
		color: 'rgb(116,156,56)',
		font: 'arialnb.ttf:14'
	});
	let panel = pp.el.panel({ class: 'bottombar-panel', align: 'top left', top: 59, bottom: 7, left: 137, width: 106 });
	section.frame = panel.panel({ class: 'bottombar-panel-inner' });
	section.resources_mode = false;
	section.tile = null;
	section.picture = null;
	section.lines = null;
	section.coordinates = null;

	pp.map.on('tile_preview', (e) => {
		section.tile = e.tile;
		if (section.picture == null) {
			section.picture = section.frame.widget({
				type: 'tile-preview',
				align: 'top center',
				top: 5,
				width: 84,
				height: 52,
				data: { tile: e.tile }
			});
		} else {
			section.picture.data = { tile: e.tile };
		}
		section.refresh();
	});
	// Before any tile was previewed there is nothing to switch.
	panel.on('mousedown', (e) => {
		if (section.tile != null) {
			section.resources_mode = !section.resources_mode;
			section.refresh();
		}
		return true;
	});
};

section.refresh = () => {
	let tile = section.tile;
	if (section.lines != null) {
		section.lines.remove();
	}
	section.lines = section.frame.listview({ left: 3, right: 3, top: 63, bottom: 3, itemsize: 16 });
	for (line of section.lines_of(tile, section.resources_mode)) {
		section.lines.text({ class: 'tile-preview-line', left: 3, text: line });
	}
	let text = '(' + #to_string(tile.x) + ' , ' + #to_string(tile.y) + ')';
	if (section.coordinates == null) {
		section.coordinates = section.frame.text({
			class: 'tile-preview-line',
			align: 'bottom right',
			bottom: 3,
			right: 3,
			text: text
		});
	} else {
		section.coordinates.text = text;
	}
};

return section;
