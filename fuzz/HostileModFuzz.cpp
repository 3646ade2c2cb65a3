// A mod that does to a running game whatever a script may do, in the middle of
// whatever the game is doing: a headless single-player game on a small
// generated map, and a fuzzer-made sequence of operations on it. The mod
// spawns, despawns, moves and fights units, founds and removes bases, adds
// and removes pops and production choices, sets custom values, adds, removes
// and fires handlers, and installs handlers for spawns, despawns, moves and
// turns that themselves despawn, move, throw, re-enter or change what is
// being despawned; it builds button groups whose "on" and "off" handlers
// throw or remove buttons, and clicks them; it keeps script
// values of objects that go and calls them later. Between the operations the
// view's road runs (pushes, finished animations), the collector runs, and the
// world is written as a snapshot and read back as a joining player reads it,
// or the game starts over. Whatever the mod does ends in a value or a script
// error: no crash, leak, sanitizer report, hang or other exception, and the
// tables of units, bases and tiles, the pending view updates and the
// "update_base" queue agree with each other after every step.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "game/BackendRequest.h"
#include "game/FrontendRequest.h"
#include "game/backend/Game.h"
#include "game/backend/Player.h"
#include "game/backend/Random.h"
#include "game/backend/State.h"
#include "game/backend/Types.h"
#include "game/backend/animation/AnimationManager.h"
#include "game/backend/base/Base.h"
#include "game/backend/base/BaseManager.h"
#include "game/backend/faction/Faction.h"
#include "game/backend/faction/FactionManager.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileManager.h"
#include "game/backend/map/tile/Tiles.h"
#include "game/backend/resource/ResourceManager.h"
#include "game/backend/settings/MapSettings.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "game/backend/unit/Unit.h"
#include "game/backend/unit/UnitManager.h"
#include "gc/Space.h"
#include "graphics/Graphics.h"
#include "input/Event.h"
#include "input/Input.h"
#include "loader/sound/SDL2.h"
#include "loader/texture/SDL2.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/Types.h"
#include "osk/builtins/Common.h"
#include "osk/builtins/Conversions.h"
#include "osk/context/GlobalContext.h"
#include "osk/parser/JS.h"
#include "osk/program/Program.h"
#include "osk/runner/Interpreter.h"
#include "osk/value/Array.h"
#include "osk/value/Callable.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "resource/ResourceManager.h"
#include "synthinstall/SyntheticInstall.h"
#include "ui/UI.h"

#include "Check.h"
#include "RunFolder.h"
#include "support/ViewCheck.h"

namespace {

using fuzz::Check;

// The mod. t.op(k, x, y, i, j) runs operation k on tile (x, y) with the
// small numbers i and j; objects it makes or meets are kept in t's lists and
// picked by i and j later, whether they still exist or not.
const char* const kHostileMod = R"(
let sprite = { type: 'sprite', file: 'units.pcx', x: 2, y: 233, w: 100, h: 75, cx: 53, cy: 284 };
let levels = [ { name: 'a' }, { name: 'b' }, { name: 'c' }, { name: 'd' }, { name: 'e' }, { name: 'f' },
	{ name: 'g' } ];
let worker = { name: 'Worker', renders_human: [ { type: 'sprite', file: 'pops.pcx', x: 1, y: 2, w: 38, h: 48 } ],
	renders_progenitor: [ { type: 'sprite', file: 'alien.pcx', x: 0, y: 0, w: 0, h: 10 } ], tile_worker: true };
let pick = (list, i) => {
	if (i < #sizeof(list)) {
		return list[i];
	}
	return undefined;
};
let tile = (x, y) => {
	return game.get_tm().get_tile(x, y);
};
let player = (i) => {
	return game.get_player(i);
};
let unit_of = (i) => {
	return pick(t.units, i);
};
let base_of = (i) => {
	return pick(t.bases, i);
};
let events = [ 'unit_spawn', 'unit_despawn', 'unit_turn', 'base_spawn', 'base_despawn', 'base_turn', 'turn',
	'update_base', 'get_base_workable_tiles', 'x' ];
let targets = () => {
	return [ game, game.get_um(), game.get_bm(), game.get_tm(), game.get_map(), player(0), player(1), game.get_rm() ];
};

// What the mod keeps of the objects it made or met, picked by index; the
// world empties it for each input only, so it outlives resets.
t.fresh = () => {
	t.units = [];
	t.bases = [];
	t.pops = [];
	t.kept = [];
	t.ids = [];
	t.seqs = [];
	t.rows = [];
	t.buttons = [];
	t.depth = 0;
	t.log = 0;
};

// The moves' and animations' callbacks, hostile in their own ways.
t.callbacks = [
	() => { t.log = t.log + 1; },
	() => { throw Hostile('from a callback'); },
	() => { game.get_um().despawn_unit(unit_of(0)); },
	() => { let u = unit_of(1); u.move_to_tile(tile(2, 2), () => { game.get_um().despawn_unit(u); }); },
	() => { game.get_bm().despawn_base(base_of(0)); },
	() => { t.kept :+ unit_of(0); t.kept :+ tile(0, 0).get_E; },
];

// Handlers for the managers' and the game's events.
t.handlers = [
	(e) => {},
	(e) => { throw Hostile('from a handler'); },
	(e) => {
		if (#is_defined(e.unit)) {
			game.get_um().despawn_unit(e.unit);
		}
		if (#is_defined(e.base)) {
			game.get_bm().despawn_base(e.base);
		}
	},
	(e) => {
		t.kept :+ e;
		if (#is_defined(e.unit)) {
			t.kept :+ e.unit;
			t.kept :+ e.unit.move_to_tile;
			t.units :+ e.unit;
		}
		if (#is_defined(e.base)) {
			t.kept :+ e.base;
			t.kept :+ e.base.create_pop;
			t.bases :+ e.base;
		}
	},
	(e) => {
		if (t.depth < 3) {
			t.depth = t.depth + 1;
			let u = game.get_um().spawn_unit({ def: 'WORM', owner: player(0), tile: tile(2, 2), morale: 1,
				health: 1.0 });
			t.units :+ u;
			t.depth = t.depth - 1;
		}
	},
	(e) => {
		if (#is_defined(e.unit)) {
			let u = e.unit;
			u.move_to_tile(tile(3, 3), t.callbacks[2]);
			u.move_to_tile(tile(1, 1), () => { game.get_um().despawn_unit(u); });
		}
		if (#is_defined(e.base)) {
			e.base.create_pop({ type: 'WORKER' });
		}
	},
	(e) => { return [ tile(0, 0), tile(2, 0) ]; },
	// What a despawn handler changes of what is going must not bring it back.
	(e) => {
		if (#is_defined(e.unit)) {
			e.unit.health = 0.0;
			e.unit.movement = 0.0;
			e.unit.moved_this_turn = true;
			e.unit.move_to_tile(tile(1, 1), t.callbacks[0]);
		}
		if (#is_defined(e.base)) {
			let b = e.base;
			b.create_pop({ type: 'WORKER' });
			b.add_worked_tile(tile(0, 0));
			b.set_production('psi');
			b.set('k', tile(2, 2));
			let pops = b.get_pops();
			if (#sizeof(pops) > 0) {
				// Values stored on a pop that goes with its base, each made
				// in a pass of its own and enough of them for the collector
				// to free what the passes made, then read.
				let p = pops[0];
				for (let i = 0; i < 2000; i++) {
					p.set('k', { n: [ i ] });
				}
				t.kept :+ p.get('k');
				t.pops :+ p;
				p.unset('k');
				p.set_type('WORKER');
				b.destroy_pop(p);
			}
		}
	},
];

// The "on" and "off" handlers of grouped buttons.
let button_of = (i) => {
	return pick(t.buttons, i);
};
t.button_handlers = [
	(e) => { return true; },
	(e) => { throw Hostile('from a button'); },
	(e) => { button_of(0).remove(); return true; },
	(e) => { button_of(1).remove(); throw Hostile('after a removal'); },
	(e) => { pick(t.rows, 0).remove(); return true; },
	(e) => { button_of(2).group = 'h'; return true; },
	(e) => { button_of(0).group = undefined; return true; },
	(e) => { t.kept :+ e; pick(t.rows, 0).clear(); return false; },
];
let button = (row, k, on, off) => {
	let b = row.button({ left: k * 50, top: 0, width: 50, height: 30, group: 'g', sound: 'ok.wav' });
	t.buttons :+ b;
	b.on('on', pick(t.button_handlers, on));
	b.on('off', pick(t.button_handlers, off));
};

// Every definition on its own: after a rejoin the snapshot brought some.
let attempt = (f) => {
	try {
		f();
	} catch {
		: (e) => {}
	}
};
// A callback that is a native method: it reports its errors through the
// context it is called in.
let callback = (k) => {
	if (k == 6) {
		return t.native_callback;
	}
	return pick(t.callbacks, k);
};
t.install = (g) => {
	attempt(() => { g.um.define_moraleset('NATIVE', levels); });
	attempt(() => {
		g.um.define_unit('WORM', { name: 'Worm', morale: 'NATIVE', type: 'static', movement_type: 'land',
			movement_per_turn: 1, cost: 30, render: sprite });
	});
	attempt(() => { g.bm.define_pop('WORKER', worker); });
	attempt(() => {
		g.am.define('HIT', { type: 'frames_row', file: 'xi.pcx', row_x: 2, row_y: 394, frame_width: 43,
			frame_height: 47, frame_padding: 2, frames_count: 16, scale_x: 0.7, scale_y: 0.7, duration_ms: 250,
			sound: 'psi attack.wav' });
	});
	attempt(t.choices);
};

// The seats' production choices, which a reset takes away.
t.choices = () => {
	player(0).add_production_choice('psi', { type: 'custom', name: 'Psi Gate',
		render: { type: 'sprite', file: 'facs.pcx', x: 0, y: 0, w: 50, h: 50 } });
};

// Definitions are changes of the game: an event's apply step makes them.
t.configure = () => {
	// The game object of the event knows the animation manager of this game.
	game.register_event('hostile_define', { validate: (e) => {}, apply: (e) => {
		t.am = e.game.am;
		t.native_callback = e.game.um.despawn_unit;
		t.install(e.game);
	}, rollback: (e) => {} });
};

t.ops = [
	(x, y, i, j) => {
		let data = { def: 'WORM', owner: player(i), tile: tile(x, y), morale: j, health: 1.0 };
		if (j == 6) {
			data.id = i + 1;
		}
		t.units :+ game.get_um().spawn_unit(data);
	},
	(x, y, i, j) => { game.get_um().despawn_unit(unit_of(i)); },
	(x, y, i, j) => { unit_of(i).move_to_tile(tile(x, y), callback(j)); },
	(x, y, i, j) => {
		let attacker = unit_of(i);
		let defender = unit_of(j);
		if (j == 7) {
			t.am.stop_animations(pick(t.seqs, i));
			return;
		}
		attacker.movement = 0.0;
		defender.health = defender.health - 0.5;
		let die = () => {
			if (defender.health < 0.1) {
				game.get_um().despawn_unit(defender);
			}
		};
		if (j < 2) {
			t.am.show_animation('HIT', defender.get_tile(), callback(x + 3));
		} else if (j < 4) {
			t.am.show_animation('HIT', attacker.get_tile(), die);
		} else {
			t.seqs :+ t.am.show_animations([ { id: 'HIT', tile: attacker.get_tile(), oncomplete: callback(x + 3) },
				{ id: 'HIT', tile: defender.get_tile(), oncomplete: die } ]);
		}
	},
	(x, y, i, j) => {
		let production = 'psi';
		if (j == 3) {
			production = 'none';
		}
		t.bases :+ game.get_bm().spawn_base(player(i), tile(x, y), { name: 'B', production: production });
	},
	(x, y, i, j) => { game.get_bm().despawn_base(base_of(i)); },
	(x, y, i, j) => {
		let type = 'WORKER';
		if (j == 3) {
			type = 'NONE';
		}
		t.pops :+ base_of(i).create_pop({ type: type });
	},
	(x, y, i, j) => { base_of(i).destroy_pop(pick(t.pops, j)); },
	(x, y, i, j) => {
		if (j == 0) {
			player(i).add_production_choice('c' + #to_string(x), { type: 'custom', name: 'C',
				render: { type: 'sprite', file: 'facs.pcx', x: 0, y: 0, w: 50, h: 50 } });
		} else if (j == 1) {
			player(i).remove_production_choice('c' + #to_string(x));
		} else {
			base_of(i).set_production('c' + #to_string(x));
		}
	},
	(x, y, i, j) => {
		if (j == 0) {
			tile(x, y).set('k', { v: i, unit: unit_of(i) });
		} else if (j == 1) {
			tile(x, y).unset('k');
		} else if (j == 2) {
			base_of(i).set('k', tile(x, y));
		} else {
			attempt(() => { t.kept :+ pick(t.pops, i).get('k'); });
			t.kept :+ tile(x, y).get('k');
			t.kept :+ base_of(i).get('k');
		}
	},
	(x, y, i, j) => { t.ids :+ pick(targets(), i).on(pick(events, x), pick(t.handlers, j)); },
	(x, y, i, j) => {
		let id = pick(t.ids, j);
		if (y == 1) {
			id = 65536 + j;
		}
		if (y == 2) {
			pick(targets(), i).off(pick(events, x));
		} else {
			pick(targets(), i).off(pick(events, x), id);
		}
	},
	(x, y, i, j) => { pick(targets(), i).trigger(pick(events, x), { unit: unit_of(j), base: base_of(j) }); },
	(x, y, i, j) => {
		let u = unit_of(i);
		let b = base_of(i);
		let kinds = [ () => { return u; }, () => { return u.move_to_tile; }, () => { return tile(x, y).get_W; },
			() => { return tile(x, y).get_units; }, () => { return game.get_map().on; },
			() => { return game.get_map(); }, () => { return b.get_unworked_tiles; },
			() => { return game.get_um().spawn_unit; }, () => { return player(0).on; },
			() => { return [ u.movement, u.health, u.morale, u.moved_this_turn ]; } ];
		t.kept :+ pick(kinds, j + y)();
	},
	(x, y, i, j) => {
		let f = pick(t.kept, i);
		if (j == 0) {
			f();
		} else if (j == 1) {
			f(tile(x, y), callback(i));
		} else if (j == 2) {
			f('unit_spawn', t.handlers[1]);
		} else if (j == 3) {
			f.move_to_tile(tile(x, y), t.callbacks[0]);
		} else {
			t.log = t.log + f[0] + f[1] + f[2];
		}
	},
	(x, y, i, j) => {
		let um = game.get_um();
		if (j == 0) {
			um.undefine_moraleset('NATIVE');
		} else if (j == 1) {
			um.define_moraleset('NATIVE', levels);
		} else if (j == 2) {
			um.undefine_unit('WORM');
		} else if (j == 3) {
			um.define_unit('WORM', { name: 'Worm', morale: 'NATIVE', type: 'static', movement_type: 'land',
				movement_per_turn: 1, cost: 30, render: sprite });
		} else if (j == 4) {
			game.get_bm().undefine_pop('WORKER');
		} else {
			game.get_bm().define_pop('WORKER', worker);
		}
	},
	(x, y, i, j) => {
		if (j == 0) {
			game.complete_turn(0);
		}
		game.advance_turn(game.get_turn() + 1);
	},
	(x, y, i, j) => {
		let u = unit_of(i);
		if (j == 0) {
			u.movement = 0.0;
		} else if (j == 1) {
			u.morale = x * 1.0;
		} else if (j == 2) {
			u.health = 0.0;
		} else {
			u.moved_this_turn = true;
		}
	},
	(x, y, i, j) => {
		let b = base_of(i);
		if (j == 0) {
			t.kept :+ tile(x, y).get_units();
		} else if (j == 1) {
			t.kept :+ b.get_unworked_tiles();
		} else if (j == 2) {
			t.kept :+ game.get_bm().get_bases();
		} else {
			t.kept :+ b.get_pops();
		}
	},
	(x, y, i, j) => {
		let row = ui.root.area({ left: 0, top: 0, width: 200, height: 30 });
		t.rows :+ row;
		button(row, 0, i, j);
		button(row, 1, j, i);
		button(row, 2, x + y, i + j);
	},
	(x, y, i, j) => {
		let k = i;
		if (x > 0) {
			k = #sizeof(t.buttons) - 1 - i;
		}
		let b = button_of(k);
		if (j == 0) {
			b.remove();
		} else if (j == 1) {
			pick(t.rows, k).remove();
		} else if (j == 2) {
			pick(t.rows, k).clear();
		} else if (j == 3) {
			b.group = 'h';
		} else if (j == 4) {
			b.group = undefined;
		} else if (j == 5) {
			b.group = 'g';
		} else if (j == 6) {
			t.kept :+ b;
		} else {
			// Forgotten: a removed button is then the collector's.
			t.buttons = [];
			t.rows = [];
		}
	},
];

t.op = (k, x, y, i, j) => {
	let f = t.ops[k];
	f(x, y, i, j);
};

game.on('configure', (e) => { t.configure(); });
game.on('start', (e) => { game.event('hostile_define', {}); });
)";

// How many operations of the mod t.op knows.
constexpr int kScriptOps = 21;
// The world's own operations follow them.
enum native_op_t {
	NO_PUSH = kScriptOps,
	NO_CLICK,
	NO_FINISH_ANIMATIONS,
	NO_COLLECT,
	NO_REJOIN,
	NO_NEW_GAME,
	NO_COUNT,
};
constexpr size_t kMaxOps = 128;
constexpr uint32_t kMapWidth = 4;
constexpr uint32_t kMapHeight = 4;

// The interface draws nowhere: a window of a fixed size that takes scenes
// and textures and keeps nothing.
class HostileGraphics : public graphics::Graphics {
public:
	std::string GetClassName() const override { return "HostileGraphics"; }
	void AddScene(scene::Scene*) override {}
	void RemoveScene(scene::Scene*) override {}
	uint16_t GetWindowWidth() const override { return 800; }
	uint16_t GetWindowHeight() const override { return 600; }
	uint16_t GetViewportWidth() const override { return 800; }
	uint16_t GetViewportHeight() const override { return 600; }
	void LoadTexture(types::texture::Texture*, bool) override {}
	void UnloadTexture(const types::texture::Texture*) override {}
	void WithTexture(const types::texture::Texture*, const std::function<void()>& f) override { f(); }
	bool IsFullscreen() const override { return false; }
	void SetFullscreen() override {}
	void SetWindowed() override {}
	void ResizeWindow(uint16_t, uint16_t) override {}
};

// A keyboard and mouse that the world itself drives.
class HostileInput : public input::Input {
public:
	std::string GetClipboardText() override { return ""; }
};

class HostileWorld {
public:
	HostileWorld()
		: m_root(MakeRoot())
		, m_install(synthinstall::Layout::GOG_STEAM, synthinstall::LetterCase::AS_IS)
		, m_resources(m_root + "/data")
		, m_engine(std::make_unique<Engine>(nullptr, nullptr, &m_resources, nullptr, &m_textures, &m_sounds, nullptr,
			  nullptr, &m_input, &m_graphics, nullptr, nullptr, &m_game)) {
		m_install.Write(m_root + "/nebu");
		m_resources.Init({ m_root + "/nebu" }, resource::IT_AUTO);
		std::filesystem::create_directories(m_root + "/prefix");
		m_osk = std::make_unique<osk::OSK>();
		Space()->SetOwnerThread(std::this_thread::get_id());
		Run([&]() {
			m_context = new osk::context::GlobalContext(m_osk.get(), "");
			m_osk->Persist(m_context);
			m_interpreter = new osk::runner::Interpreter(Space());
			m_osk->Persist(m_interpreter);
			m_state = new game::backend::State(Space(), m_context, nullptr, m_root + "/prefix/");
			m_osk->Persist(m_state);
		});
		m_state->slots->Resize(2);
		for (const char* id : { "gaians", "hive" }) {
			auto* faction = new game::backend::faction::Faction(id, id);
			faction->base_names.land = { "Land" };
			faction->base_names.water = { "Sea" };
			m_state->GetFM()->Add(faction);
		}
		auto& map = m_state->settings.global.map;
		map.size_x = kMapWidth;
		map.size_y = kMapHeight;
		for (size_t i = 0; i < 2; i++) {
			auto* player = new game::backend::Player(
				"p" + std::to_string(i), game::backend::Player::PR_SINGLE, nullptr, "citizen");
			m_state->AddPlayer(player);
			m_state->slots->GetSlot(i)->SetPlayer(player, 0, "");
		}
		m_osk->Persist(&m_game);
		m_game.Start();
		Link();
		Run([&]() {
			osk::ExecutionPointer ep;
			m_common.AddToContext(Space(), m_context, ep);
			m_conversions.AddToContext(Space(), m_context, ep);
			m_context->CreateVariable("game", m_game.Wrap(Space(), m_context, osk::si_t(), ep), osk::si_t(), ep);
			m_t = new osk::value::Object(Space(), m_context, osk::si_t(), ep, {});
			m_context->CreateVariable("t", m_t, osk::si_t(), ep);
			m_ui = new ui::UI(Space(), m_context, osk::si_t(), ep);
			m_osk->Persist(m_ui);
			m_context->CreateVariable("ui", m_ui->Wrap(Space(), m_context, osk::si_t(), ep), osk::si_t(), ep);
		});
		Run([&]() {
			auto* parser = new osk::parser::JS(Space(), "hostile.js", kHostileMod, 1);
			m_osk->Persist(parser);
			m_mod.reset(parser->Parse());
		});
	}

	// Starts a new game: the mod is loaded again (a reset cleared its
	// handlers), then the game initialises and runs its first turn. What
	// the mod kept stays unless the input starts.
	void NewGame(bool fresh) {
		EndGame();
		Link();
		m_game.GetRandom()->SetState({ 1, 2, 3, 4 });
		RunMod();
		const auto* ops = m_t->Get("ops");
		Check(ops->type == osk::Value::T_ARRAY &&
			static_cast<const osk::value::Array*>(ops)->elements.size() == static_cast<size_t>(kScriptOps));
		if (fresh) {
			Forget();
		}
		game::backend::MT_Response response = Answer(m_game.MT_Init());

		Check(response.result == game::backend::R_SUCCESS);
		m_game.DestroyResponse(response);
		response = Answer(m_game.MT_GetMapData());

		Check(response.result == game::backend::R_SUCCESS);
		m_game.DestroyResponse(response);
		Check(m_game.IsRunning());
		m_game.Iterate();
		TakeRequests();
		// Generated once: the next games load the same map from its file,
		// which costs far less than making it again.
		auto& map = m_state->settings.global.map;
		if (map.type != game::backend::settings::MapSettings::MAP_MAPFILE) {
			map.filename = m_root + "/hostile.tvm";
			response = Answer(m_game.MT_SaveMap(map.filename));
			Check(response.result == game::backend::R_SUCCESS);
			m_game.DestroyResponse(response);
			map.type = game::backend::settings::MapSettings::MAP_MAPFILE;
		}
	}

	// Resets the game as the frontend's end of a game does.
	void EndGame() {
		game::backend::MT_Response response = Answer(m_game.MT_Reset());
		m_game.DestroyResponse(response);
		m_running_animations.clear();
		// The next game is shown by a view of its own.
		m_view = test::ViewCheck();
	}

	void Op(const uint8_t* bytes) {
		const int op = bytes[0] % NO_COUNT;
		if (op < kScriptOps) {
			ScriptOp(op, bytes + 1);
			return;
		}
		switch (op) {
			case NO_PUSH:
				m_game.Iterate();
				TakeRequests();
				break;
			case NO_CLICK:
				Click(bytes[1] % 4 * 50 + 10, bytes[2] % 2 ? 10 : 40);
				break;
			case NO_FINISH_ANIMATIONS:
				FinishAnimations(bytes[1] & 1);
				break;
			case NO_COLLECT:
				Collect();
				break;
			case NO_REJOIN:
				Rejoin();
				break;
			case NO_NEW_GAME:
				NewGame(false);
				break;
		}
		CheckTables();
	}

	// What the mod kept and the interface it built go: elements of the
	// inputs before are gone, whatever their handlers do, as when the
	// application clears its interface.
	void Forget() {
		CallMod("fresh", false);
		Run([&]() {
			osk::ExecutionPointer ep;
			try {
				m_ui->Clear(Space(), m_context, osk::si_t(), ep);
			} catch (const osk::Exception&) {
			}
		});
	}

	void Collect() {
		while (Space()->Collect()) {
		}
	}

	// One frame of the interface's per-frame callbacks: a sound of an
	// element that went must not be among them.
	void Frame() { m_ui->Iterate(); }

	// Units, bases, tiles and slots agree with each other.
	void CheckTables() {
		auto* um = m_game.GetUM();
		auto* bm = m_game.GetBM();
		auto* map = m_game.GetMap();
		if (!um || !bm || !map) {
			return;
		}
		std::set<const game::backend::map::tile::Tile*> tiles;
		for (auto* tile : map->GetTiles()->GetTilePointers(nullptr)) {
			tiles.insert(tile);
			for (const auto& [id, unit] : tile->units) {
				Check(unit->GetId() == id && unit->GetTile() == tile);
				Check(um->FindUnit(id) == unit);
			}
			if (tile->base) {
				Check(bm->GetBase(tile->base->m_id) == tile->base);
			}
		}
		for (const auto& [id, unit] : um->GetUnits()) {
			Check(tiles.count(unit->GetTile()) && unit->GetTile()->units.count(id));
		}
		for (const auto& [id, base] : bm->GetBases()) {
			Check(tiles.count(base->GetTile()) != 0);
			if (base->m_owner) {
				Check(base->m_owner->GetBases().count(base->m_id) != 0);
			}
		}
		for (auto* slot : m_state->slots->GetSlots()) {
			for (const auto& [id, base] : slot->GetBases()) {
				Check(base->m_id == id && bm->GetBase(id) == base);
			}
		}
		// What the view is still to hear of, and the bases still to be
		// updated, are things that exist: compared as pointers first, so a
		// gone one is never read.
		using UnitManager = game::backend::unit::UnitManager;
		for (const auto& [id, update] : um->GetPendingUpdates()) {
			if (update.ops & (UnitManager::UUO_SPAWN | UnitManager::UUO_REFRESH)) {
				Check(um->FindUnit(id) == update.unit);
			}
			// A despawn goes alone, or with the spawn of the unit that took
			// the id since.
			if (update.ops & UnitManager::UUO_DESPAWN) {
				Check(update.ops == UnitManager::UUO_DESPAWN || (update.ops & UnitManager::UUO_SPAWN));
			}
		}
		using BaseManager = game::backend::base::BaseManager;
		for (const auto& [id, update] : bm->GetPendingUpdates()) {
			if (update.ops & (BaseManager::BO_SPAWN | BaseManager::BO_CHANGE)) {
				Check(bm->GetBase(id) == update.base);
			}
			if (update.ops & BaseManager::BO_DESPAWN) {
				Check(update.ops == BaseManager::BO_DESPAWN);
			}
		}
		std::set<const game::backend::base::Base*> bases;
		for (const auto& [id, base] : bm->GetBases()) {
			bases.insert(base);
		}
		for (const auto* base : bm->GetQueuedUpdates()) {
			Check(bases.count(base) != 0);
		}
	}

private:
	static std::string MakeRoot() { return fuzz::NewRunFolder("torvin-hostile-fuzz"); }

	gc::Space* Space() const { return m_osk->GetGCSpace(); }
	void Run(const std::function<void()>& f) { Space()->Accumulate(m_osk.get(), f); }
	void Link() {
		m_state->SetGame(&m_game);
		m_game.SetState(m_state);
	}

	// Calls a function of the mod's t, as an event's apply step when asked.
	void CallMod(const char* name, bool write) {
		auto* call = static_cast<osk::value::Callable*>(m_t->Get(name));
		Check(call->type == osk::Value::T_CALLABLE);
		const auto run = [&]() {
			Run([&]() {
				osk::ExecutionPointer ep;
				try {
					call->Run(Space(), m_context, osk::si_t(), ep, {});
				} catch (const osk::Exception&) {
				}
			});
		};
		if (write) {
			m_game.WithRW(run);
		} else {
			run();
		}
	}

	void RunMod() {
		Run([&]() {
			osk::ExecutionPointer ep;
			m_interpreter->Execute(m_context, ep, m_mod.get());
		});
	}

	// A script error is the mod's own business; anything else escapes.
	void ScriptOp(int op, const uint8_t* bytes) {
		auto* call = static_cast<osk::value::Callable*>(m_t->Get("op"));
		Check(call->type == osk::Value::T_CALLABLE);
		// Mostly tiles of the map, now and then one beside it.
		const int64_t y = bytes[0] % 5 == 4 ? 99 : bytes[0] % 4;
		const int64_t x = (bytes[1] % 2) * 2 + (y & 1);
		// The event and handler operations take x as an event's index and
		// i as one of eight objects.
		const bool event_op = op == 10 || op == 11 || op == 12;
		const int64_t i = bytes[2] % (event_op ? 8 : 4);
		const int64_t j = bytes[3] % 8;
		m_game.WithRW([&]() {
			Run([&]() {
				osk::ExecutionPointer ep;
				try {
					call->Run(Space(), m_context, osk::si_t(), ep,
						{ Int(op), Int(event_op ? bytes[1] % 10 : x), Int(y), Int(i), Int(j) });
				} catch (const osk::Exception&) {
				}
			});
		});
		CheckTables();
	}
	osk::Value* Int(int64_t value) { return new osk::value::Int(Space(), value); }

	// A left click at a window pixel, as the input module hands it on; what
	// the handlers raise is the mod's own business.
	void Click(int64_t x, int64_t y) {
		for (const auto type : { input::EV_MOUSE_DOWN, input::EV_MOUSE_UP }) {
			input::Event event;
			event.SetType(type);
			event.data.mouse.x = x;
			event.data.mouse.y = y;
			event.data.mouse.button = input::MB_LEFT;
			try {
				m_input.ProcessEvent(event);
			} catch (const osk::Exception&) {
			}
		}
	}

	// The view's side: frontend requests taken and checked as the view
	// applies them, the animations they start remembered.
	void TakeRequests() {
		const auto id = m_game.MT_GetFrontendRequests();
		game::backend::MT_Response response = Answer(id);
		if (const auto* map = m_game.GetMap()) {
			m_view.SetMapSize(map->GetWidth(), map->GetHeight());
		}
		if (response.data.frontend_requests) {
			for (const auto& request : *response.data.frontend_requests) {
				m_view.Apply(request);
				if (!m_view.Fault().empty()) {
					std::fprintf(stderr, "the view refuses %s\n", m_view.Fault().c_str());
					std::abort();
				}
				if (request.type == game::FrontendRequest::FR_UNIT_MOVE) {
					m_running_animations.push_back(request.data.unit_move.running_animation_id);
				} else if (request.type == game::FrontendRequest::FR_ANIMATION_SHOW) {
					m_running_animations.push_back(request.data.animation_show.running_animation_id);
				}
			}
		}
		m_game.DestroyResponse(response);
	}

	// The view reports its animations finished: the oldest, or all.
	void FinishAnimations(bool all) {
		TakeRequests();
		std::vector<game::BackendRequest> finished;
		while (!m_running_animations.empty() && (all || finished.empty())) {
			game::BackendRequest request(game::BackendRequest::BR_ANIMATION_FINISHED);
			request.running_animation_id = m_running_animations.front();
			m_running_animations.erase(m_running_animations.begin());
			finished.push_back(request);
		}
		if (!finished.empty()) {
			game::backend::MT_Response response = Answer(m_game.MT_SendBackendRequests(finished));
			m_game.DestroyResponse(response);
		}
	}

	// The world written as the host writes it for a joining player, and read
	// back as that player reads it: the game starts over from the snapshot,
	// with the mod's definitions and handlers installed again.
	void Rejoin() {
		const std::string snapshot = m_game.SerializeSnapshot();
		EndGame();
		Link();
		RunMod();
		CallMod("configure", false);
		Run([&]() {
			m_game.SetTM(new game::backend::map::tile::TileManager(&m_game));
			m_game.SetRM(new game::backend::resource::ResourceManager(&m_game));
			m_game.SetUM(new game::backend::unit::UnitManager(&m_game));
			m_game.SetBM(new game::backend::base::BaseManager(&m_game));
			m_game.SetAM(new game::backend::animation::AnimationManager(&m_game));
		});
		bool read = false;
		Run([&]() {
			osk::ExecutionPointer ep;
			read = m_game.ReadSnapshot(snapshot, Space(), m_context, osk::si_t(), ep);
		});
		// What the host wrote, the joining side reads.
		Check(read);
		game::backend::MT_Response response = Answer(m_game.MT_GetMapData());
		Check(response.result == game::backend::R_SUCCESS);
		m_game.DestroyResponse(response);
		Check(m_game.IsRunning());
		m_game.Iterate();
		TakeRequests();
	}

	// Game-module loops until the request is answered; map data waits while
	// it is pending.
	game::backend::MT_Response Answer(uint64_t id) {
		for (int i = 0; i < 50; i++) {
			m_game.Iterate();
			game::backend::MT_Response response = m_game.MT_GetResponse(id);
			if (response.result == game::backend::R_PENDING) {
				m_game.DestroyResponse(response);
				id = m_game.MT_GetMapData();
				continue;
			}
			if (response.result != game::backend::R_NONE) {
				return response;
			}
		}
		std::abort();
	}

	const std::string m_root;
	synthinstall::SyntheticInstall m_install;
	resource::ResourceManager m_resources;
	loader::texture::SDL2 m_textures;
	loader::sound::SDL2 m_sounds;
	HostileGraphics m_graphics;
	HostileInput m_input;
	game::backend::Game m_game;
	std::unique_ptr<Engine> m_engine;
	std::unique_ptr<osk::OSK> m_osk;
	osk::builtins::Common m_common;
	osk::builtins::Conversions m_conversions;
	osk::context::GlobalContext* m_context = nullptr;
	osk::runner::Interpreter* m_interpreter = nullptr;
	game::backend::State* m_state = nullptr;
	osk::value::Object* m_t = nullptr;
	ui::UI* m_ui = nullptr;
	std::unique_ptr<osk::program::Program> m_mod;
	std::vector<size_t> m_running_animations;
	test::ViewCheck m_view;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	// Never destroyed: the world outlives every input, and its engine the
	// exit handlers.
	static HostileWorld* const world = new HostileWorld();
	const size_t next_unit = game::backend::unit::Unit::GetNextId();
	const size_t next_base = game::backend::base::Base::GetNextId();
	world->NewGame(true);
	for (size_t at = 0; at + 5 <= size && at / 5 < kMaxOps; at += 5) {
		world->Op(data + at);
		world->Frame();
	}
	// An input frees what it made, so that no input looks like a leak.
	world->EndGame();
	world->Forget();
	world->Collect();
	game::backend::unit::Unit::SetNextId(next_unit);
	game::backend::base::Base::SetNextId(next_base);
	return 0;
}
