// The in-game interface scripts on a real element tree in a 1024 x 768 root,
// with the game, its map, the local player and the root object played by
// script objects that have real event handlers. The widget types of a
// running game are registered with their data checks but draw nothing.
// Script timers run on a clock the test moves.
#include "InterfaceScriptFixture.h"

namespace {

// The fakes: a tile grid where each tile knows its neighbours, a unit and a
// base on it, and a game whose events are recorded in s.sent.
const std::string FAKES = R"(
s.sent = [];
s.printed = [];
s.torvin = events();
s.torvin.exit = () => { s.sent :+ 'exit'; };
s.torvin.reset = () => { s.sent :+ 'reset'; };
s.game = events();
s.map = events();
s.player = events();
s.um = {};
s.um.get_moraleset = (name) => { return ['Very Green', 'Green', 'Disciplined']; };
s.bm = {};
s.bm.get_pop_renders = (player) => {
	// As the game's: a player is needed.
	if (!#is_defined(player) || player == null) {
		throw GameError('Argument 0 is expected to be Object');
	}
	return { WORKER: ['interface.pcx:crop(1, 1, 38, 48)', 'interface.pcx:crop(40, 1, 77, 48)'], TALENT: ['interface.pcx:crop(80, 1, 117, 48)'] };
};
s.values = { map_growth_base: 4 };
s.game.get = (key) => { return s.values[key]; };
s.game.get_map = () => { return s.map; };
s.game.get_year = () => { return 2101; };
s.game.get_player = () => { return s.player; };
s.game.get_um = () => { return s.um; };
s.game.get_bm = () => { return s.bm; };
s.game.event = (name, data) => {
	let text = name;
	if (#is_defined(data.tile)) {
		text += ' ' + #to_string(data.tile.x) + '_' + #to_string(data.tile.y);
	}
	if (#is_defined(data.pop)) {
		text += ' ' + data.pop.name;
	}
	if (#is_defined(data.id)) {
		text += ' ' + data.id;
	}
	s.sent :+ text;
};
s.game.select_unit = (unit) => { s.sent :+ ('select_unit ' + #to_string(unit.id)); };
s.game.select_base = (base) => { s.sent :+ ('select_base ' + #to_string(base.id)); };
s.game.select_tile = (tile) => { s.sent :+ ('select_tile ' + #to_string(tile.x) + '_' + #to_string(tile.y)); };
s.player.get_value = (key) => { return 12.6; };

// Tiles of a 20 x 20 grid, made on demand: x and y of one parity.
s.tiles = {};
s.tile = (x, y) => {
	let key = #to_string(x) + '_' + #to_string(y);
	if (!#is_defined(s.tiles[key])) {
		let t = classed('Tile', {
			x: x, y: y, is_land: true, elevation: 300, rockiness: 1, moisture: 2,
			features: { river: false, monolith: false, xenofungus: false, jungle: false, uranium: false, geothermal: false, dunes: false, volcano: false },
			bonuses: { nutrient: false, energy: false, minerals: false },
			custom: {}
		});
		t.units = [];
		t.base = null;
		t.get_units = () => { return t.units; };
		t.get_base = () => { return t.base; };
		t.get_resources = () => { return { NUTRIENTS: 2, MINERALS: 1, ENERGY: 3 }; };
		t.get_N = () => { return s.tile(x, y - 2); };
		t.get_NE = () => { return s.tile(x + 1, y - 1); };
		t.get_E = () => { return s.tile(x + 2, y); };
		t.get_SE = () => { return s.tile(x + 1, y + 1); };
		t.get_S = () => { return s.tile(x, y + 2); };
		t.get_SW = () => { return s.tile(x - 1, y + 1); };
		t.get_W = () => { return s.tile(x - 2, y); };
		t.get_NW = () => { return s.tile(x - 1, y - 1); };
		t.has = (k) => { return #is_defined(t.custom[k]); };
		t.get = (k) => { return t.custom[k]; };
		s.tiles[key] = t;
	}
	return s.tiles[key];
};

s.def = { id: 'Colony', name: 'Colony Pod', movement_per_turn: 1.0 };
s.unit = (id, tile, morale, movement) => {
	let u = classed('Unit', { id: id, morale: morale, movement: movement, is_immovable: false });
	u.get_def = () => { return s.def; };
	u.get_tile = () => { return tile; };
	tile.units :+ u;
	return u;
};

s.pop = (name, type, variant) => {
	let p = { name: name, variant: variant, custom: {} };
	p.get_type = () => { return type; };
	p.has = (k) => { return #is_defined(p.custom[k]); };
	p.get = (k) => { return p.custom[k]; };
	return p;
};

s.production = { id: 'SCOUT', type: 'unit', intent: 'explore', texture: 'interface.pcx:crop(1, 1, 100, 50)', name: 'Scout Patrol', cost: 30 };
s.choices = [];
s.base_values = { accumulated_nutrients: 5, accumulated_minerals: 12 };
s.owner = {};
s.owner.get_faction = () => { return { is_progenitor: false }; };
s.make_base = (id, tile) => {
	let b = classed('Base', { id: id, name: 'Landing Site' });
	b.pops = [];
	b.worked = [];
	b.get_tile = () => { return tile; };
	b.get_owner = () => { return s.owner; };
	b.get_size = () => { return #sizeof(b.pops); };
	b.get_pops = () => { return b.pops; };
	b.get_intake = () => { return { NUTRIENTS: 5, MINERALS: 5, ENERGY: 3 }; };
	b.get_consumption = () => { return { NUTRIENTS: 2, MINERALS: 0, ENERGY: 3 }; };
	b.get = (k) => { return s.base_values[k]; };
	b.get_facilities = () => { return { HEADQUARTERS: { name: 'Headquarters' }, B_NETWORK: { name: 'Network Node' } }; };
	b.has_facility = (id) => { return id == 'HEADQUARTERS'; };
	b.get_production = () => { return s.production; };
	b.get_production_choices = () => { return s.choices; };
	b.get_worked_tiles = () => { return b.worked; };
	b.get_workable_tiles = () => { return [s.tile(12, 10), s.tile(11, 9), s.tile(10, 8)]; };
	tile.base = b;
	return b;
};
s.values.f_base_get_pending_growth = (base) => { return 2; };
s.values.f_base_get_energy_allocation = (base) => {
	return {
		economy: { allocation: 0.4, value: 4, bonus: 0 },
		labs: { allocation: 0.35, value: 3, bonus: 1 },
		psych: { allocation: 0.25, value: 12, bonus: 105 }
	};
};
// The best tiles in the order given, the worst from the end.
s.values.f_base_find_best_or_worst_tiles = (base, tiles, count, sign) => {
	let result = [];
	let ordered = tiles;
	if (sign < 0) {
		ordered = [];
		let i = #sizeof(tiles) - 1;
		while (i >= 0) {
			let t = tiles[i];
			ordered :+ t;
			i--;
		}
	}
	for (t of ordered) {
		if (#sizeof(result) < count) {
			result :+ t;
		}
	}
	return result;
};
)";
class InGameInterfaceTest : public test::InterfaceScriptFixture {
protected:
	InGameInterfaceTest()
		: InterfaceScriptFixture("ingame-test.trv.js") {
		RegisterWidgets();
		EXPECT_EQ(Run(FAKES), "none");
	}

	// The frame's part, then the game's "configure_game" and "start_ui".
	void StartInterface(const std::string& before_start = "") {
		ASSERT_EQ(Run(R"(
			let common = #include('styles/common');
			common(ui);
			let m = {};
			m.torvin = s.torvin;
			m.ui = ui;
			m.root = ui.root;
			m.utils = {};
			let part = #include('parts/game/game');
			part(m);
			let data = {};
			data.game = s.game;
			s.torvin.trigger('configure_game', data);
		)" + before_start + R"(
			s.game.trigger('start_ui', {});
			s.bar = #include('parts/game/bottom_bar/bottom_bar');
			s.sections = s.bar.pp.sections;
			s.popups = #include('parts/game/popup/popup');
			s.menus = #include('parts/game/menu/menu');
		)"),
			"none");
	}

private:
	void RegisterWidgets() {
		const auto add = [&](ui::widget_type_t type, const std::string& name, const std::string& key,
							 const std::string& object_class) {
			ui::widget_config_t config;
			config.name = name;
			if (!key.empty()) {
				config.data[key] = { true, osk::Value::T_OBJECT, object_class };
			}
			if (name == "base-preview") {
				config.data["no_badge"] = { false, osk::Value::T_BOOL, "" };
			}
			m_ui->RegisterWidget(type, config);
		};
		add(1, "minimap", "", "");
		add(2, "tile-preview", "tile", "Tile");
		add(3, "tile-resources", "tile", "Tile");
		add(4, "unit-preview", "unit", "Unit");
		add(5, "base-preview", "base", "Base");
	}

};

// The bar's frame and sections lie where the console art has room for
// them in a 1024 x 768 window.
TEST_F(InGameInterfaceTest, BottomBarLayout) {
	StartInterface();
	struct Case {
		const char* element;
		float left, top, width, height;
	} cases[] = {
		{ "s.bar.el", 0, 512, 1024, 256 },
		{ "s.sections.middle_area.frame", 263, 581, 498, 101 },
		{ "s.sections.object_preview.frame", 9, 574, 123, 184 },
		{ "s.sections.tile_preview.frame", 140, 574, 100, 184 },
		{ "s.sections.objects_list.frame", 248, 706, 515, 52 },
		{ "s.sections.mini_map.minimap", 781, 607, 236, 112 },
		{ "s.sections.mini_map.turn_button", 783, 573, 233, 23 },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.element);
		const auto& area = Area(c.element);
		EXPECT_EQ(area.left, c.left);
		EXPECT_EQ(area.top, c.top);
		EXPECT_EQ(area.width, c.width);
		EXPECT_EQ(area.height, c.height);
	}
	EXPECT_EQ(Run("return s.sections.mini_map.year.text;"), "Mission Year 2101");
	EXPECT_EQ(Run("return s.sections.mini_map.energy.text;"), "Energy: 13");
	ASSERT_EQ(Run("s.player.trigger('value_update', {key: 'ENERGY', value: 20.2}); s.player.trigger('value_update', {key: 'OTHER', value: 1.0}); s.game.trigger('turn_advance', {turn: 2, year: 2102});"), "none");
	EXPECT_EQ(Run("return s.sections.mini_map.energy.text;"), "Energy: 20");
	EXPECT_EQ(Run("return s.sections.mini_map.year.text;"), "Mission Year 2102");
	// The rules' own turn event, which the host alone hears, is not the
	// view's: the year follows the turn advance on every seat.
	ASSERT_EQ(Run("s.game.trigger('turn', {year: 2109});"), "none");
	EXPECT_EQ(Run("return s.sections.mini_map.year.text;"), "Mission Year 2102");
}

// A message shows at once and goes after five seconds; one that comes
// meanwhile replaces it and starts the five seconds anew. Every message
// stays on the messages page, and those that came before the interface
// existed come first, in order.
TEST_F(InGameInterfaceTest, MessagesReplaceAndFade) {
	StartInterface("s.game.trigger('message', {text: 'early one'}); s.game.trigger('message', {text: 'early two'});");
	EXPECT_EQ(Run("return s.bar.message.text;"), "early two");
	Advance(3000);
	ASSERT_EQ(Run("s.game.trigger('message', {text: 'third'});"), "none");
	EXPECT_EQ(Run("return s.bar.message.text;"), "third");
	Advance(3000);
	EXPECT_EQ(Run("return s.bar.message.text;"), "third");
	Advance(2100);
	EXPECT_EQ(Run("return s.bar.message.text;"), "");
	EXPECT_EQ(Texts("s.sections.middle_area.pages.messages.el"), "early one|early two|third|");
}

// Panels of about 210 pixels fill the info page, in integers.
TEST_F(InGameInterfaceTest, InfoPanelsByWidth) {
	StartInterface();
	struct Case {
		int width;
		const char* layout;
	} cases[] = {
		{ 200, "200: 0" },
		{ 420, "208: 0 211" },
		{ 495, "246: 0 249" },
		{ 100, "100: 0" },
		{ 633, "209: 0 212 424" },
	};
	for (const auto& c : cases) {
		EXPECT_EQ(Run("let l = s.sections.middle_area.pages.info_panels.layout(" + std::to_string(c.width) +
					  "); let t = #to_string(l.width) + ':'; for (x of l.lefts) { t += ' ' + #to_string(x); } return t;"),
			c.layout);
	}
	// The page itself, shown by its button: 498 - 3 - 30 pixels wide.
	ASSERT_EQ(Run("s.sections.middle_area.pages.info_panels.button.trigger('click', {});"), "none");
	Click(745, 670);
	EXPECT_EQ(Run("return #sizeof(s.sections.middle_area.pages.info_panels.panels);"), "2");
	const auto& second = Area("s.sections.middle_area.pages.info_panels.panels[1]");
	EXPECT_EQ(second.width, 231.0f);
}

// Escape asks before leaving: yes ends the program; Ctrl+Shift+Q asks the
// same and yes goes back to the main menu; no stays; Shift+Escape asks
// nothing.
TEST_F(InGameInterfaceTest, QuitPopupAndTheResetRoad) {
	StartInterface();
	EXPECT_FALSE(Key(input::K_ESCAPE, input::KM_SHIFT));
	EXPECT_EQ(Run("return s.popups.is_shown();"), "false");
	EXPECT_TRUE(Key(input::K_ESCAPE));
	EXPECT_EQ(Run("return s.popups.popup.id;"), "please_dont_go");
	Advance(200);
	// Enter presses the yes button.
	Key(input::K_ENTER);
	EXPECT_EQ(Sent(), "[  ]");
	Advance(200);
	EXPECT_EQ(Sent(), "[ exit ]");
	EXPECT_EQ(Run("return s.popups.is_shown();"), "false");

	EXPECT_TRUE(Key(input::K_A + 16, input::KM_CTRL | input::KM_SHIFT));
	Advance(200);
	// Escape in a popup answers no.
	EXPECT_TRUE(Key(input::K_ESCAPE));
	Advance(200);
	EXPECT_EQ(Sent(), "[ exit ]");
	EXPECT_TRUE(Key(input::K_A + 16, input::KM_CTRL | input::KM_SHIFT));
	Advance(200);
	Key(input::K_ENTER);
	Advance(200);
	EXPECT_EQ(Sent(), "[ exit, reset ]");
}

// In a 768-pixel window the popups' viewport ends 216 pixels above the
// bottom: the end-of-turn popup (92 + 27 high) stands at 216 and slides in
// from 552 by 33 pixels every 10 ms; hidden on the way it turns back.
TEST_F(InGameInterfaceTest, PopupSlideGeometry) {
	StartInterface();
	EXPECT_EQ(Run("return s.popups.viewport_size.height;"), "552");
	EXPECT_EQ(Run("return s.popups.popups.turn_confirmation.el.top;"), "216");
	EXPECT_EQ(Run("return s.popups.popups.please_dont_go.el.top;"), "177");
	ASSERT_EQ(Run("s.popups.show('turn_confirmation', (answer) => { s.sent :+ #to_string(answer); });"), "none");
	EXPECT_EQ(Run("return s.popups.sliding_speed;"), "33");
	EXPECT_EQ(Run("return s.popups.popups.turn_confirmation.el.top;"), "552");
	Advance(10);
	EXPECT_EQ(Run("return s.popups.popups.turn_confirmation.el.top;"), "519");
	Advance(30);
	EXPECT_EQ(Run("return s.popups.popups.turn_confirmation.el.top;"), "420");
	// Hidden while sliding in: back down from where it is, without answer.
	ASSERT_EQ(Run("s.popups.hide('turn_confirmation');"), "none");
	Advance(10);
	EXPECT_EQ(Run("return s.popups.popups.turn_confirmation.el.top;"), "453");
	Advance(100);
	EXPECT_EQ(Run("return s.popups.is_shown();"), "false");
	EXPECT_EQ(Run("return s.popups.popups.turn_confirmation.el.top;"), "216");
	// Shown to the end, then answered: the answer comes once it is out.
	ASSERT_EQ(Run("s.popups.show('turn_confirmation', (answer) => { s.sent :+ #to_string(answer); });"), "none");
	Advance(120);
	EXPECT_EQ(Run("return s.popups.popups.turn_confirmation.el.top;"), "216");
	const auto& window = Area("s.popups.popups.turn_confirmation.el");
	EXPECT_EQ(window.width, 506.0f);
	EXPECT_EQ(window.left, 259.0f);
	Key(input::K_ENTER);
	EXPECT_EQ(Sent(), "[  ]");
	Advance(120);
	EXPECT_EQ(Sent(), "[ true ]");
	EXPECT_EQ(Run("s.popups.show('nosuch');"), "error (GameError): Unknown popup: nosuch");
	EXPECT_EQ(Run("s.popups.hide('nosuch');"), "error (GameError): Unknown popup: nosuch");
}

// A resize while a popup slides out drops it at once, and its answer.
TEST_F(InGameInterfaceTest, ResizeDuringSlideOutDropsTheAnswer) {
	StartInterface();
	ASSERT_EQ(Run("s.popups.show('turn_confirmation', (answer) => { s.sent :+ #to_string(answer); });"), "none");
	Advance(120);
	Key(input::K_ESCAPE);
	Advance(20);
	ASSERT_EQ(Run("ui.trigger('resize', {width: 1024, height: 600});"), "none");
	Advance(200);
	EXPECT_EQ(Sent(), "[  ]");
	EXPECT_EQ(Run("return s.popups.is_shown();"), "false");
	EXPECT_EQ(Run("return s.popups.popups.turn_confirmation.el.top;"), "132");
}

// The cell grid the nutrient and production boxes share.
TEST_F(InGameInterfaceTest, CellGrid) {
	StartInterface();
	ASSERT_EQ(Run(R"(
		ui.class('grid-cell', {});
		for (kind of ['empty', 'pending', 'full', 'deficit']) { ui.class('grid-cell-' + kind, 'grid-cell', {}); }
		s.cells = ui.root.panel({ left: 100, top: 100, width: 108, height: 60 });
		s.label = ui.root.text({});
		s.screen = #include('parts/game/popup/base_screen');
		s.grid = (filled, pending) => {
			s.screen.set_cells(108, 60, 8, 3, filled, pending, s.cells, 'grid-cell', s.label, (turns) => { return 'in ' + #to_string(turns); });
		};
	)"), "none");
	ASSERT_EQ(Run("s.grid(5, 0 - 2);"), "none");
	EXPECT_EQ(Run("return ui.class('grid-cell').width;"), "12");
	EXPECT_EQ(Run("return ui.class('grid-cell').height;"), "19");
	auto kinds = ChildClasses("s.cells");
	ASSERT_EQ(kinds.size(), 24u);
	EXPECT_EQ(std::vector<std::string>(kinds.begin(), kinds.begin() + 6),
		(std::vector<std::string>{ "grid-cell-full", "grid-cell-full", "grid-cell-full", "grid-cell-deficit",
			"grid-cell-deficit", "grid-cell-empty" }));
	// Centred: two pixels in from the left, none from the top, and one more
	// inside each cell.
	const auto& first = Child("s.cells", 0)->GetGeometry()->GetArea();
	EXPECT_EQ(first.left, 103.0f);
	EXPECT_EQ(first.top, 101.0f);
	EXPECT_EQ(first.width, 12.0f);
	const auto& ninth = Child("s.cells", 9)->GetGeometry()->GetArea();
	EXPECT_EQ(ninth.left, 116.0f);
	EXPECT_EQ(ninth.top, 121.0f);
	EXPECT_EQ(Run("return s.label.text;"), "in 0");
	ASSERT_EQ(Run("s.grid(5, 2);"), "none");
	kinds = ChildClasses("s.cells");
	EXPECT_EQ(std::vector<std::string>(kinds.begin() + 4, kinds.begin() + 8),
		(std::vector<std::string>{ "grid-cell-full", "grid-cell-pending", "grid-cell-pending", "grid-cell-empty" }));
	// 19 cells to go at 2 a turn.
	EXPECT_EQ(Run("return s.label.text;"), "in 10");
}

// A base on tile (10, 10) with two population units, one unit beside it.
const std::string BASE = R"(
	s.t = s.tile(10, 10);
	s.b = s.make_base(7, s.t);
	// Appended from locals: an appended member would be stored as a reference.
	let p1 = s.pop('p1', 'WORKER', 1);
	let p2 = s.pop('p2', 'TALENT', 3);
	s.p1 = p1;
	s.p2 = p2;
	s.b.pops :+ p1;
	s.b.pops :+ p2;
	let production = s.production;
	s.choices :+ production;
	s.choices :+ { id: 'FORMER', type: 'unit', intent: 'build', texture: 'interface.pcx:crop(1, 1, 100, 50)', name: 'Former', cost: 40, hint: 'terraforms' };
	s.choices :+ { id: 'F_HQ', type: 'facility', facility_id: 'HEADQUARTERS', intent: 'build', texture: 'interface.pcx:crop(1, 1, 40, 40)', name: 'Headquarters', cost: 50 };
	s.choices :+ { id: 'F_NET', type: 'facility', facility_id: 'NETWORK', intent: 'discover', texture: 'interface.pcx:crop(1, 1, 40, 40)', name: 'Network Node', cost: 60 };
	s.choices :+ { id: 'STOCKPILE_ENERGY', type: 'custom', intent: 'build', texture: 'interface.pcx:crop(1, 1, 40, 40)', name: 'Stockpile Energy' };
	s.choices :+ { id: 'PROBE', type: 'unit', intent: 'conquer', texture: 'interface.pcx:crop(1, 1, 100, 50)', name: 'Probe Team', cost: 30 };
	s.choices :+ { id: 'SHIP', type: 'unit', intent: 'explore', texture: 'interface.pcx:crop(1, 1, 100, 50)', name: 'Transport', cost: 30 };
	s.screen = #include('parts/game/popup/base_screen');
	s.sec = s.screen.sections;
	let data = {};
	data.base = s.b;
	s.popups.set('base_screen', data);
	s.popups.show('base_screen');
)";

// The base screen's panels for a base of two population units, 5 minerals
// in and none out, 12 minerals and 5 nutrients stored.
TEST_F(InGameInterfaceTest, BaseScreenPanels) {
	StartInterface();
	ASSERT_EQ(Run(BASE), "none");
	Advance(200);
	// Growth: 3 rows of 4 cells, 5 filled, 2 a turn.
	EXPECT_EQ(Run("return s.sec.nutrients.label.text;"), "Growth: 4 turns");
	EXPECT_EQ(ChildClasses("s.sec.nutrients.cells").size(), 12u);
	EXPECT_EQ(Run("return ui.class('base-screen-nutrients-cell').width;"), "27");
	EXPECT_EQ(Run("return ui.class('base-screen-nutrients-cell').height;"), "29");
	for (const auto& [pending, turns, text] : std::vector<std::tuple<int, int, std::string>>{
			 { 3, 1, "Growth: 1 turn" }, { 0, 0, "Growth: -stagnant-" }, { -1, 0, "Hunger!" } }) {
		EXPECT_EQ(Run("return s.sec.nutrients.label_text(" + std::to_string(turns) + ", 0 - " +
					  std::to_string(-pending) + ");"),
			text);
	}
	// The cell pictures of the grids and bars, each through its class chain.
	for (const auto& [cls, property, value] : std::vector<std::tuple<std::string, std::string, std::string>>{
			 { "base-screen-nutrients-cell-pending", "border", "rgb(212,208,116),0" },
			 { "base-screen-nutrients-cell-pending", "background", "interface.pcx:crop(397,22,416,41)" },
			 { "base-screen-nutrients-cell-deficit", "border", "rgb(156,16,16),0" },
			 { "base-screen-nutrients-cell-deficit", "background", "interface.pcx:crop(418,22,437,41)" },
			 { "base-screen-bottombar-production-cell-pending", "background", "interface.pcx:crop(397,43,416,62)" },
			 { "base-screen-bottombar-production-cell-full", "background", "interface.pcx:crop(418,43,437,62)" },
			 { "base-screen-resources-cell-minerals-profit", "background", "interface.pcx:crop(418,43,438,62)" },
			 { "base-screen-resources-cell-energy-loss", "background", "interface.pcx:crop(397,1,417,20)" },
			 { "base-screen-resources-cell-energy-loss", "align", "left bottom" },
			 { "base-screen-resources-cell-nutrients-profit", "width", "4" },
		 }) {
		EXPECT_EQ(Run("return ui.class('" + cls + "')." + property + ";"), value) << cls << " " << property;
	}
	EXPECT_EQ(Run("return s.sec.economy.header.text;"), "COMMERCE");
	EXPECT_EQ(Texts("s.sec.game_state.year") + Texts("s.sec.game_state.energy") + Texts("s.sec.game_state.ecodamage"),
		"2101|0|Eco-Damage: 0|");
	EXPECT_EQ(Texts("s.sec.facilities.list"), "Network Node|Headquarters|");
	// Nutrients 5 in, 2 out; minerals 7 in; energy 3 in, 3 out.
	EXPECT_EQ(Texts("s.sec.resources.left_labels.nutrients") + Texts("s.sec.resources.right_labels.nutrients"),
		"005 - 002|+003|");
	EXPECT_EQ(Texts("s.sec.resources.left_labels.minerals") + Texts("s.sec.resources.right_labels.minerals"),
		"005 - 000|+005|");
	EXPECT_EQ(Texts("s.sec.resources.left_labels.energy") + Texts("s.sec.resources.right_labels.energy"),
		"003 - 003|000|");
	EXPECT_EQ(Run("let l = s.sec.resources.labels(1, 3); return l[0] + ' ' + l[1];"), "001 - 003 -002");
	const auto cells = ChildClasses("s.sec.resources.cells");
	ASSERT_EQ(cells.size(), 3u * 58u);
	const std::string n = "base-screen-resources-cell-nutrients";
	EXPECT_EQ(cells[0], n + "-loss");
	EXPECT_EQ(cells[1], n + "-loss");
	EXPECT_EQ(cells[2], n);
	EXPECT_EQ(cells[54], n);
	EXPECT_EQ(cells[55], n + "-profit");
	EXPECT_EQ(cells[57], n + "-profit");
	// Energy 3 - 3: three loss cells and no profit.
	EXPECT_EQ(cells[116 + 2], "base-screen-resources-cell-energy-loss");
	EXPECT_EQ(cells[116 + 3], "base-screen-resources-cell-energy");
	EXPECT_EQ(cells[116 + 57], "base-screen-resources-cell-energy");
	EXPECT_EQ(Child("s.sec.resources.cells", 57)->GetGeometry()->GetArea().left -
				  Child("s.sec.resources.cells", 0)->GetGeometry()->GetArea().left,
		285.0f);
	EXPECT_EQ(Texts("s.sec.energy.texts.economy.percentage") + Texts("s.sec.energy.texts.economy.value") +
				  Texts("s.sec.energy.texts.economy.bonus") + Texts("s.sec.energy.texts.economy.total"),
		" 40%|  4|  0|  4|");
	EXPECT_EQ(Texts("s.sec.energy.texts.psych.percentage") + Texts("s.sec.energy.texts.psych.total"), " 25%|117|");
	// The base screen's bar: production, queue, name and population.
	EXPECT_EQ(Texts("s.sec.bottom_bar.parts.production.title"), "Scout Patrol|");
	EXPECT_EQ(ChildClasses("s.sec.bottom_bar.parts.production.cells").size(), 24u);
	EXPECT_EQ(Texts("s.sec.bottom_bar.parts.production.time"), "3 TURNS|");
	EXPECT_EQ(Area("s.sec.bottom_bar.parts.production.picture").width, 100.0f);
	EXPECT_EQ(Run("return s.sec.bottom_bar.parts.production.time_text(0, 3);"), "No Minerals");
	EXPECT_EQ(Run("return s.sec.bottom_bar.parts.production.time_text(4, 0);"), "COMPLETE");
	EXPECT_EQ(Texts("s.sec.bottom_bar.parts.queue.list"),
		"Empty Slot|Empty Slot|Empty Slot|Empty Slot|Empty Slot|Empty Slot|Empty Slot|Empty Slot|");
	EXPECT_EQ(Texts("s.sec.bottom_bar.parts.middle_area.name"), "LANDING SITE|");
	// The talent's variant 3 has no picture: variant 0 stands in.
	EXPECT_EQ(ChildClasses("s.sec.bottom_bar.parts.middle_area.pops"),
		(std::vector<std::string>{ "base-screen-bottombar-pop-WORKER-1", "base-screen-bottombar-pop-TALENT-0" }));
	EXPECT_EQ(Run("return ui.class('base-screen-bottombar-pop-WORKER-1').background;"),
		"interface.pcx:crop(40, 1, 77, 48)");
	// A progenitor faction's economy is an energy grid; the screen follows
	// the game's updates of its own base only.
	ASSERT_EQ(Run(R"(
		s.owner.get_faction = () => { return { is_progenitor: true }; };
		let other = {};
		other.base = s.make_base(8, s.tile(14, 14));
		s.game.trigger('update_base', other);
	)"),
		"none");
	EXPECT_EQ(Run("return s.sec.economy.header.text;"), "COMMERCE");
	ASSERT_EQ(Run("let d = {}; d.base = s.b; s.game.trigger('update_base', d);"), "none");
	EXPECT_EQ(Run("return s.sec.economy.header.text;"), "ENERGY GRID");
	// A base whose player has left has no owner: a commerce, and its pops
	// keep their places without pictures.
	ASSERT_EQ(Run("s.owner = undefined; let d = {}; d.base = s.b; s.game.trigger('update_base', d);"), "none");
	EXPECT_EQ(Run("return s.sec.economy.header.text;"), "COMMERCE");
	EXPECT_EQ(ChildClasses("s.sec.bottom_bar.parts.middle_area.pops"),
		(std::vector<std::string>{ "base-screen-bottombar-pop", "base-screen-bottombar-pop" }));
	// A cost short of a row of eight cells gets one row.
	ASSERT_EQ(Run("s.production.cost = 5; let d = {}; d.base = s.b; s.game.trigger('update_base', d);"), "none");
	EXPECT_EQ(ChildClasses("s.sec.bottom_bar.parts.production.cells").size(), 8u);
	EXPECT_EQ(Texts("s.sec.bottom_bar.parts.production.time"), "COMPLETE|");
	// OK leaves the screen without an answer.
	Key(input::K_ENTER);
	Advance(200);
	EXPECT_EQ(Run("return s.popups.is_shown();"), "false");
	EXPECT_FALSE(Element("s.sec.bottom_bar.frame")->IsVisible());
}

// The production choice: the grid of choices with their times, moved
// through by the arrow keys, confirmed by OK or a second click; the base's
// own production sends nothing.
TEST_F(InGameInterfaceTest, ProductionChoice) {
	StartInterface();
	ASSERT_EQ(Run(BASE), "none");
	Advance(200);
	// The times of a choice of cost 30.
	EXPECT_EQ(Run("return s.sec.production_selection.eta_text(s.production, 12, 5);"), "4 turns");
	EXPECT_EQ(Run("return s.sec.production_selection.eta_text(s.production, 25, 5);"), "1 turn");
	EXPECT_EQ(Run("return s.sec.production_selection.eta_text(s.production, 40, 5);"), "0 turns");
	EXPECT_EQ(Run("return s.sec.production_selection.eta_text(s.choices[4], 12, 7);"), "3 Energy per turn");
	EXPECT_EQ(Run("return s.sec.production_selection.eta_text(s.choices[1], 0, 0);"), "No Minerals");

	// A press on the production box opens the choice over the other panels.
	const auto& box = Area("s.sec.bottom_bar.parts.production.el");
	EXPECT_TRUE(Click(static_cast<int64_t>(box.left) + 60, static_cast<int64_t>(box.top) + 40));
	EXPECT_TRUE(Element("s.sec.production_selection.area")->IsVisible());
	EXPECT_FALSE(Element("s.sec.nutrients.body")->IsVisible());
	EXPECT_TRUE(Element("s.sec.buttons.frame")->IsVisible());
	EXPECT_EQ(Texts("s.sec.production_selection.area"),
		"Scout Patrol|4 turns||Former|6 turns|terraforms|Network Node|10 turns||Stockpile Energy|2 Energy per turn||"
		"Probe Team|4 turns||Transport|4 turns||");
	// The headquarters the base has takes no place: six choices, five in a row.
	const auto classes = ChildClasses("s.sec.production_selection.area");
	ASSERT_EQ(classes.size(), 6u);
	EXPECT_EQ(classes[0], "base-screen-production-item-active");
	const auto& sixth = Child("s.sec.production_selection.area", 5)->GetGeometry()->GetArea();
	const auto& first = Child("s.sec.production_selection.area", 0)->GetGeometry()->GetArea();
	EXPECT_EQ(sixth.left, first.left);
	EXPECT_EQ(sixth.top - first.top, 108.0f);
	EXPECT_EQ(Child("s.sec.production_selection.area", 1)->GetGeometry()->GetArea().left - first.left, 135.0f);

	const auto pending = [&]() { return Run("return s.sec.production_selection.pending_production;"); };
	// Nothing left of the first column or above the first row.
	Key(input::K_LEFT);
	Key(input::K_UP);
	EXPECT_EQ(pending(), "SCOUT");
	// Down from the second column lies beyond the grid.
	Key(input::K_RIGHT);
	EXPECT_EQ(pending(), "FORMER");
	Key(input::K_DOWN);
	EXPECT_EQ(pending(), "FORMER");
	for (int i = 0; i < 5; i++) {
		Key(input::K_RIGHT);
	}
	EXPECT_EQ(pending(), "PROBE");
	Key(input::K_LEFT);
	Key(input::K_LEFT);
	Key(input::K_LEFT);
	Key(input::K_LEFT);
	Key(input::K_DOWN);
	EXPECT_EQ(pending(), "SHIP");
	EXPECT_EQ(ChildClasses("s.sec.production_selection.area")[0], "base-screen-production-item");
	// CANCEL goes back to the base's production and out of the choice.
	ASSERT_EQ(Run("s.sec.buttons.buttons[3].trigger('click', {});"), "none");
	EXPECT_EQ(pending(), "SCOUT");
	EXPECT_FALSE(Element("s.sec.production_selection.area")->IsVisible());
	EXPECT_TRUE(Element("s.sec.nutrients.body")->IsVisible());
	EXPECT_EQ(Sent(), "[  ]");

	// Twice on the base's own production: out, nothing sent.
	ASSERT_EQ(Run("s.screen.show_production_selection();"), "none");
	const auto click_item = [&](size_t index) {
		const auto& item = Child("s.sec.production_selection.area", index)->GetGeometry()->GetArea();
		Click(static_cast<int64_t>(item.left) + 10, static_cast<int64_t>(item.top) + 50);
	};
	click_item(0);
	EXPECT_FALSE(Element("s.sec.production_selection.area")->IsVisible());
	EXPECT_EQ(Sent(), "[  ]");
	// Another choice, then OK: the game is asked, the grid shows the base's
	// production until the game answers.
	ASSERT_EQ(Run("s.screen.show_production_selection();"), "none");
	click_item(3);
	EXPECT_EQ(pending(), "STOCKPILE_ENERGY");
	Key(input::K_ENTER);
	EXPECT_EQ(Sent(), "[ set_base_production STOCKPILE_ENERGY ]");
	EXPECT_EQ(pending(), "SCOUT");
	EXPECT_FALSE(Element("s.sec.production_selection.area")->IsVisible());
	// A second click on a new choice confirms it.
	ASSERT_EQ(Run("s.screen.show_production_selection();"), "none");
	click_item(1);
	click_item(1);
	EXPECT_EQ(Sent(),
		"[ set_base_production STOCKPILE_ENERGY, set_base_production FORMER ]");
}

// The worked-tiles map: 21 tiles around the base, a diamond hit area per
// tile, and the work and unwork events each kind of click sends.
TEST_F(InGameInterfaceTest, WorkedTiles) {
	StartInterface();
	ASSERT_EQ(Run(BASE + "s.page = s.sec.middle_area.pages.resource;"), "none");
	Advance(200);
	EXPECT_EQ(Run("return #sizeof(#keys(s.page.tiles));"), "21");
	struct Hit {
		int x, y;
		const char* tile;
	} hits[] = {
		{ 300, 100, "12_10" },	// the centre of the tile east of the base
		{ 200, 100, "10_10" },	// the base tile
		{ 200, 50, "10_8" },	// north
		{ 350, 125, "13_11" },	// south-east of east
		{ 0, 0, "none" },	// a corner beyond the ring
	};
	for (const auto& hit : hits) {
		SCOPED_TRACE(hit.tile);
		EXPECT_EQ(Run("let e = s.page.tile_at(" + std::to_string(hit.x) + ", " + std::to_string(hit.y) +
					  "); if (e == null) { return 'none'; } return #to_string(e.tile.x) + '_' + #to_string(e.tile.y);"),
			hit.tile);
	}
	// Through the mouse: the east tile is free and the talent moves there.
	const auto& page = Area("s.page.el");
	Click(static_cast<int64_t>(page.left) + 300, static_cast<int64_t>(page.top) + 100);
	Click(static_cast<int64_t>(page.left) + 300, static_cast<int64_t>(page.top) + 100, input::MB_RIGHT);
	EXPECT_EQ(Sent(), "[ work_base_tile 12_10 p2 ]");
	// A worked tile is marked and a click frees it; the base tile gives the
	// population the best tiles after freeing theirs.
	ASSERT_EQ(Run(R"(
		s.sent = [];
		let worked = s.tile(11, 9);
		s.b.worked :+ worked;
		s.p1.custom.worked_tile = s.tile(11, 9);
		let d = {};
		d.base = s.b;
		s.game.trigger('update_base', d);
		s.page.click(250, 75);
		s.page.click(200, 100);
	)"),
		"none");
	EXPECT_EQ(Sent(),
		"[ unwork_base_tile 11_9, unwork_base_tile 11_9, work_base_tile 12_10 p1, work_base_tile 11_9 p2 ]");
	EXPECT_EQ(Run("let n = 0; for (k in s.page.tiles) { if (s.page.tiles[k].marker != null) { n++; } } return n;"),
		"2");
	// Only workers: the one on the worst worked tile moves.
	ASSERT_EQ(Run(R"(
		s.sent = [];
		s.p2.get_type = () => { return 'WORKER'; };
		s.tile(11, 9).custom.working_pop = s.p1;
		s.page.click(100, 100);
	)"),
		"none");
	EXPECT_EQ(Sent(), "[ work_base_tile 8_10 p1 ]");
}

// The tile preview's lines for water and land, its yields mode, and its
// coordinates.
TEST_F(InGameInterfaceTest, TilePreviewLines) {
	StartInterface();
	ASSERT_EQ(Run(R"(
		s.lines = (tile, mode) => {
			let t = '';
			for (line of s.sections.tile_preview.lines_of(tile, mode)) { t += line + '|'; }
			return t;
		};
		s.water = (elevation) => {
			let t = s.tile(2, 2);
			t.is_land = false;
			t.elevation = elevation;
			return t;
		};
	)"),
		"none");
	struct Case {
		const char* setup;
		const char* lines;
	} cases[] = {
		{ "let t = s.water(0 - 1500);", "Ocean|Depth: 1500||" },
		{ "let t = s.water(0 - 2500);", "Ocean Trench|Depth: 2500||" },
		{ "let t = s.water(0 - 1000);", "Ocean Shelf|Depth: 1000||" },
		{ "let t = s.water(0 - 50); t.features.xenofungus = true; t.features.river = true; "
		  "t.features.geothermal = true; t.bonuses.energy = true;",
			"Ocean Shelf|Depth: 50|Geothermal|Sea Fungus|Energy bonus||" },
		{ "let t = s.tile(4, 4); t.rockiness = 2; t.moisture = 3;", "Elev:300|Rolling & Rainy||" },
		{ "let t = s.tile(6, 6); t.rockiness = 4; t.elevation = 0 - 5; t.features.jungle = true; "
		  "t.features.river = true; t.features.volcano = true; t.features.monolith = true; t.bonuses.minerals = true; "
		  "t.bonuses.nutrient = true;",
			"Elev:-5| & Moist|Jungle|Monolith|River|Minerals bonus|Nutrient bonus||" },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.setup);
		EXPECT_EQ(Run(std::string(c.setup) + " return s.lines(t, false);"), c.lines);
	}
	EXPECT_EQ(Run("return s.lines(s.tile(4, 4), true);"), "Nutrients: 2||Minerals: 1||Energy: 3|||");

	// Previewed by the map; a press on the section switches to the yields.
	ASSERT_EQ(Run("let d = {}; d.tile = s.tile(4, 4); s.map.trigger('tile_preview', d);"), "none");
	EXPECT_EQ(Texts("s.sections.tile_preview.frame"), "Elev:300|Rolling & Rainy||(4 , 4)|");
	const auto& frame = Area("s.sections.tile_preview.frame");
	EXPECT_TRUE(Click(static_cast<int64_t>(frame.left) + 20, static_cast<int64_t>(frame.top) + 100));
	// The coordinates line stays; the lines are made anew after it.
	EXPECT_EQ(Texts("s.sections.tile_preview.frame"), "(4 , 4)|Nutrients: 2||Minerals: 1||Energy: 3|||");
	ASSERT_EQ(Run("let d = {}; d.tile = s.tile(6, 8); s.map.trigger('tile_preview', d);"), "none");
	EXPECT_EQ(Texts("s.sections.tile_preview.frame"), "(6 , 8)|Nutrients: 2||Minerals: 1||Energy: 3|||");
	EXPECT_EQ(ChildClasses("s.sections.tile_preview.frame").size(), 3u);
}

// The object preview's lines for a unit and a base, and the objects list
// that follows the previews and selections.
TEST_F(InGameInterfaceTest, ObjectPreviewAndObjectsList) {
	StartInterface();
	ASSERT_EQ(Run(R"(
		s.t = s.tile(10, 10);
		s.u9 = s.unit(9, s.t, 1, 0.333);
		s.u10 = s.unit(10, s.t, 7, 1.0);
		s.preview = (object) => {
			let d = {};
			d.unit = object;
			s.map.trigger('unit_preview', d);
		};
	)"),
		"none");
	EXPECT_EQ(Run("return s.sections.object_preview.movement_text(1.0);"), "1.0");
	ASSERT_EQ(Run("s.preview(s.u9);"), "none");
	EXPECT_EQ(Texts("s.sections.object_preview.frame"), "Colony Pod|? - ? - 1|Green|Moves: 0.33|");
	// A morale past the set.
	EXPECT_EQ(Printed("s.preview(s.u10);"), std::vector<std::string>{ "Morale not found: NATIVE/7" });
	EXPECT_EQ(Texts("s.sections.object_preview.frame"), "Colony Pod|? - ? - 1|(?\?\?)|Moves: 1.0|");
	// Both units are listed; a null preview empties the preview only.
	EXPECT_EQ(ChildClasses("s.sections.objects_list.state.list.inner").size(), 2u);
	ASSERT_EQ(Run("let d = {}; d.unit = null; s.map.trigger('unit_preview', d);"), "none");
	EXPECT_EQ(Texts("s.sections.object_preview.frame"), "");
	EXPECT_EQ(ChildClasses("s.sections.object_preview.frame").size(), 0u);
	EXPECT_EQ(ChildClasses("s.sections.objects_list.state.list.inner").size(), 2u);
	EXPECT_EQ(Run("s.sections.object_preview.show({});"), "error (GameError): Unknown object class: ");
	// A base gone meanwhile comes as null: its preview and its selection
	// leave the list as it was and open nothing.
	ASSERT_EQ(Run("let d = {}; d.base = null; s.map.trigger('base_preview', d); s.game.trigger('base_select', d);"),
		"none");
	Advance(10);
	EXPECT_EQ(ChildClasses("s.sections.objects_list.state.list.inner").size(), 2u);
	EXPECT_EQ(Run("return s.popups.is_shown();"), "false");

	// Enter without a base selects the first unit by its id as text.
	EXPECT_TRUE(Key(input::K_ENTER));
	EXPECT_EQ(Sent(), "[ select_unit 10 ]");
	ASSERT_EQ(Run("let d = {}; d.unit = s.u9; s.game.trigger('unit_select', d);"), "none");
	EXPECT_EQ(Run("return s.sections.objects_list.state.active_item.id;"), "item_Unit");
	// Nothing more while a unit is selected, nor outside the player's turn.
	EXPECT_TRUE(Key(input::K_ENTER));
	EXPECT_EQ(Sent(), "[ select_unit 10 ]");
	// A new turn forgets the selection, and Enter selects anew.
	ASSERT_EQ(Run("s.game.trigger('turn_advance', {turn: 2, year: 2102});"), "none");
	EXPECT_EQ(Run("return s.sections.objects_list.state.active_item == null;"), "true");
	EXPECT_TRUE(Key(input::K_ENTER));
	EXPECT_EQ(Sent(), "[ select_unit 10, select_unit 10 ]");
	ASSERT_EQ(Run("let d = {}; d.unit = s.u9; s.game.trigger('unit_select', d);"), "none");
	ASSERT_EQ(Run("s.game.trigger('tile_select', {}); s.game.trigger('turn_status', {status: 'please_wait'});"), "none");
	EXPECT_FALSE(Key(input::K_ENTER));
	ASSERT_EQ(Run("s.game.trigger('turn_status', {status: 'active'});"), "none");

	// A base on the tile comes first; Enter selects it, and its selection
	// opens the base screen, whose closing selects the unit again.
	ASSERT_EQ(Run(R"(
		s.sent = [];
		s.b = s.make_base(7, s.t);
		let d = {};
		d.tile = s.tile(12, 12);
		s.map.trigger('tile_preview', d);
		d.tile = s.t;
		s.map.trigger('tile_preview', d);
		let u = {};
		u.unit = s.u9;
		s.game.trigger('unit_select', u);
	)"),
		"none");
	EXPECT_EQ(Texts("s.sections.objects_list.state.list.inner"), "? - ? - 1|? - ? - 1|");
	EXPECT_EQ(ChildClasses("s.sections.objects_list.state.list.inner").size(), 3u);
	EXPECT_EQ(Child("s.sections.objects_list.state.list.inner", 1)->GetGeometry()->GetArea().left -
				  Child("s.sections.objects_list.state.list.inner", 0)->GetGeometry()->GetArea().left,
		57.0f);
	EXPECT_TRUE(Key(input::K_ENTER));
	EXPECT_EQ(Sent(), "[ select_base 7 ]");
	ASSERT_EQ(Run("let d = {}; d.base = s.b; s.game.trigger('base_select', d);"), "none");
	Advance(200);
	EXPECT_EQ(Run("return s.popups.popup.id;"), "base_screen");
	EXPECT_EQ(Run("return s.sections.objects_list.state.active_item.id;"), "item_Base");
	// While it is open a press on the covered MENU button does nothing, one
	// on the objects list reaches it.
	EXPECT_TRUE(Click(30, 536));
	EXPECT_EQ(Run("return s.menus.menus.left_menu.is_open;"), "false");
	const auto& first = Child("s.sections.objects_list.state.list.inner", 1)->GetGeometry()->GetArea();
	EXPECT_TRUE(Click(static_cast<int64_t>(first.left) + 20, static_cast<int64_t>(first.top) + 20));
	EXPECT_EQ(Sent(), "[ select_base 7, select_unit 9 ]");
	Advance(200);
	EXPECT_EQ(Run("return s.popups.is_shown();"), "false");
	// Answered with OK instead, the base screen gives the unit the game
	// selected before back.
	ASSERT_EQ(Run("let u = {}; u.unit = s.u9; s.game.trigger('unit_select', u);"), "none");
	ASSERT_EQ(Run("s.sent = []; let d = {}; d.base = s.b; s.game.trigger('base_select', d);"), "none");
	Advance(200);
	Key(input::K_ENTER);
	Advance(200);
	EXPECT_EQ(Sent(), "[ select_unit 9 ]");
}

// The turn button's texts and what its clicks send in each status.
TEST_F(InGameInterfaceTest, TurnButtonStates) {
	StartInterface();
	const auto status = [&](const std::string& name) {
		EXPECT_EQ(Run("s.game.trigger('turn_status', {status: '" + name + "'});"), "none");
	};
	const auto& button = Area("s.sections.mini_map.turn_button");
	const auto click = [&]() { Click(static_cast<int64_t>(button.left) + 50, static_cast<int64_t>(button.top) + 10); };
	EXPECT_EQ(Run("return s.sections.mini_map.turn_button.text;"), "TURN COMPLETE");
	// Active: asked first; no sends nothing.
	click();
	Advance(200);
	EXPECT_EQ(Run("return s.popups.popup.id;"), "turn_confirmation");
	Key(input::K_ESCAPE);
	Advance(200);
	EXPECT_EQ(Sent(), "[  ]");
	EXPECT_EQ(Run("return s.sections.mini_map.turn_state.status;"), "active");
	click();
	Advance(200);
	Key(input::K_ENTER);
	Advance(200);
	EXPECT_EQ(Sent(), "[ complete_turn ]");
	EXPECT_EQ(Run("return s.sections.mini_map.turn_button.text;"), "PLEASE WAIT");
	// Please wait: nothing.
	click();
	Advance(200);
	EXPECT_EQ(Run("return s.popups.is_shown();"), "false");
	// Turn complete glows between a quarter and full and takes back nothing.
	status("turn_complete");
	EXPECT_EQ(Run("return s.sections.mini_map.turn_button.text;"), "TURN COMPLETE");
	Advance(400);
	EXPECT_EQ(Run("return s.sections.mini_map.glow.opacity > 0.3;"), "true");
	Advance(1000);
	EXPECT_EQ(Run("let o = s.sections.mini_map.glow.opacity; return o >= 0.24 && o <= 1.0;"), "true");
	click();
	EXPECT_EQ(Sent(), "[ complete_turn, complete_turn ]");
	EXPECT_EQ(Run("return s.sections.mini_map.glow.opacity;"), "0.0");
	status("waiting_for_players");
	EXPECT_EQ(Run("return s.sections.mini_map.turn_button.text;"), "WAITING FOR PLAYERS");
	click();
	EXPECT_EQ(Sent(), "[ complete_turn, complete_turn, uncomplete_turn ]");
	EXPECT_EQ(Run("return s.sections.mini_map.turn_button.text;"), "PLEASE WAIT");
	EXPECT_EQ(Printed("s.game.trigger('turn_status', {status: 'bogus'});"),
		std::vector<std::string>{ "warning: unknown turn status: bogus" });
	EXPECT_EQ(Run("return s.sections.mini_map.turn_state.status;"), "please_wait");
}

// The loader (while a game is left) and the error window lie over the whole
// in-game interface: the bar's turn button beneath them takes no click.
TEST_F(InGameInterfaceTest, ModalWindowsTakeTheClicksMeantForTheBar) {
	StartInterface();
	ASSERT_EQ(Run(R"(
		let sheet = #include('styles/popup');
		sheet(ui);
		let m = {};
		m.ui = ui;
		m.root = ui.root;
		m.utils = {};
		let error = #include('parts/error');
		error(m);
		let loader = #include('parts/loader');
		loader(m);
	)"),
		"none");
	const auto& button = Area("s.sections.mini_map.turn_button");
	const auto click = [&]() { Click(static_cast<int64_t>(button.left) + 50, static_cast<int64_t>(button.top) + 10); };
	const struct {
		const char* what;
		const char* open;
		const char* close;
	} cases[] = {
		{ "loader", "ui.trigger('loader_show', {});", "ui.trigger('loader_hide', {});" },
		{ "error window", "ui.trigger('error', { error: 'Failure', on_close: () => { return true; } });", "" },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		ASSERT_EQ(Run(c.open), "none");
		click();
		Advance(200);
		EXPECT_EQ(Run("return s.popups.is_shown();"), "false");
		if (*c.close) {
			ASSERT_EQ(Run(c.close), "none");
		} else {
			Key(input::K_ENTER);
		}
		// Once it is gone the same click asks whether to end the turn.
		click();
		Advance(200);
		EXPECT_EQ(Run("return s.popups.popup.id;"), "turn_confirmation");
		Key(input::K_ESCAPE);
		Advance(200);
		EXPECT_EQ(Run("return s.popups.is_shown();"), "false");
	}
	EXPECT_EQ(Sent(), "[  ]");
}

}  // namespace
