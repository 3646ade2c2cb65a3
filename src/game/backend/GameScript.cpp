// The script side of the game module: the `game` object scripts see.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/backend/Game.h"
#include "game/backend/ManagerMethods.h"
#include "game/backend/Player.h"
#include "game/backend/Random.h"
#include "game/backend/State.h"
#include "game/backend/animation/AnimationManager.h"
#include "game/backend/base/Base.h"
#include "game/backend/base/BaseManager.h"
#include "game/backend/faction/FactionManager.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileManager.h"
#include "game/backend/resource/ResourceManager.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "game/backend/unit/Unit.h"
#include "game/backend/unit/UnitManager.h"
#include "osk/Bindings.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/Types.h"
#include "osk/callable/Native.h"
#include "osk/value/Array.h"
#include "osk/value/Bool.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"

namespace game {
namespace backend {

namespace {

// Builds the object through which scripts reach the running game. Wrap fills a property table with
// native functions and a few ready-made values, then hands it to a new script object together with
// the game itself. The natives check their arguments through small shared lambdas, throw a script
// exception on bad input and pass the rest to the game's own methods. State, map and the managers
// behind the getter functions are looked up at each call, while the plain manager properties are
// fixed when the object is made. The select functions only queue a request for the frontend.
const std::string GAME = "Game";

}  // namespace

// Having no state gives the same error as an index past the end. With 7 slots, index 6 passes and
// 7 throws. The slot returned may have no player in it, so callers that need one must test for it
// themselves.
slot::Slot* Game::GetSlotOrThrow(
	const size_t index, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) const {
	if (!m_state || index >= m_state.load()->slots->GetCount()) {
		throw osk::Exception(osk::EC_GAME, "Player id " + std::to_string(index) + " not found", ctx, si, ep);
	}
	return m_state.load()->slots->GetSlot(index);
}

// Each call builds a new table and a new object, so two wraps of the game share no property table.
// The helper lambdas below live only until this method returns; a native that runs later must
// capture what it needs by value, as string_arg, int_arg and slot_index are captured.
osk::Value* Game::Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	typedef osk::callable::Native::executor_t executor_t;
	osk::value::Object::properties_t properties;
	const auto add = [&](const char* name, executor_t executor) {
		properties.emplace(name, new osk::callable::Native(space, ctx, std::move(executor)));
	};
	const auto string_arg = [](const std::vector<osk::Value*>& args, size_t index, osk::context::Context* ctx,
								const osk::si_t& si, osk::ExecutionPointer& ep) -> const std::string& {
		// The static_cast checks nothing itself. It relies on ExpectArgType having been asked for
		// the matching type, so the type tag and the class in the cast must change together.
		return static_cast<osk::value::String*>(osk::ExpectArgType(args, index, osk::Value::T_STRING, ctx, si, ep))
			->Text();
	};
	const auto int_arg = [](const std::vector<osk::Value*>& args, size_t index, osk::context::Context* ctx,
							 const osk::si_t& si, osk::ExecutionPointer& ep) -> int64_t {
		return static_cast<osk::value::Int*>(osk::ExpectArgType(args, index, osk::Value::T_INT, ctx, si, ep))->value;
	};
	// A slot index from a script; a negative number names no slot.
	const auto slot_index = [](int64_t value, osk::context::Context* ctx, const osk::si_t& si,
								osk::ExecutionPointer& ep) -> size_t {
		// Tested before the cast, since -1 turned into size_t would be a huge index and the error
		// would then print that number instead of -1.
		if (value < 0) {
			throw osk::Exception(osk::EC_GAME, "Player id " + std::to_string(value) + " not found", ctx, si, ep);
		}
		return static_cast<size_t>(value);
	};

	// The game module outlives every script space that sees it.
	methods::AddEventMethods(
		space, ctx,
		[this](osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) -> osk::Wrappable* { return this; },
		properties);
	add("set", [this, string_arg](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
				   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		// The state is tested ahead of the arguments, so a call made too late gets this error even
		// if its arguments are wrong as well.
		if (m_game_state.load() != GS_STARTING) {
			throw osk::Exception(
				osk::EC_GAME, "Game custom values can only be set during initialization", ctx, si, ep);
		}
		// The count must be checked before args[1] is indexed below, which has no bounds check.
		// The value may be of any type; only the name has to be a string.
		osk::ExpectArgs(args, 2, ctx, si, ep);
		SetCustomValue(string_arg(args, 0, ctx, si, ep), args[1]);
		return new osk::value::Undefined(space);
	});
	add("get", [this, string_arg](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
				   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		osk::ExpectArgs(args, 1, ctx, si, ep);
		osk::Value* value = GetCustomValue(string_arg(args, 0, ctx, si, ep));
		// A name without a value comes back as null, which is turned into Undefined so that the
		// script gets a real value and not an error.
		return value ? value : new osk::value::Undefined(space);
	});
	// Arguments are ignored here and in is_slave, whereas get_turn and the other plain getters
	// insist on an empty list.
	add("is_master", [this](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
						 const std::vector<osk::Value*>&) -> osk::Value* {
		return new osk::value::Bool(space, IsMaster());
	});
	add("is_slave", [this](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
						const std::vector<osk::Value*>&) -> osk::Value* {
		return new osk::value::Bool(space, IsSlave());
	});
	// Wrapped once, while the object is being made. The generator is used without a null test, so
	// it has to exist before the game is first wrapped.
	properties.emplace("random", m_random->Wrap(space, ctx, si, ep));
	add("message", [this, string_arg](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
					   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		osk::ExpectArgs(args, 1, ctx, si, ep);
		Message(string_arg(args, 0, ctx, si, ep));
		return new osk::value::Undefined(space);
	});
	add("get_player", [this, int_arg, slot_index](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
						  osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		osk::ExpectArgsRange(args, 0, 1, ctx, si, ep);
		// Without an argument the own slot is meant: if that is slot 2, get_player() and
		// get_player(2) give the same result. Both go through the range check below, and neither
		// requires that a player sits in the slot.
		const size_t index = args.empty() ? m_slot_num.load() : slot_index(int_arg(args, 0, ctx, si, ep), ctx, si, ep);
		return GetSlotOrThrow(index, ctx, si, ep)->Wrap(space, ctx, si, ep);
	});
	add("get_players", [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
						   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		osk::ExpectArgs(args, 0, ctx, si, ep);
		std::vector<osk::Value*> players;
		// Before there is a state the script gets an empty array, not an error.
		if (m_state) {
			for (uint64_t i = 0; i < m_state.load()->slots->GetCount(); i++) {
				slot::Slot* slot = m_state.load()->slots->GetSlot(i);
				// Slots without a seated player are left out, so a position in the array is not a
				// slot index: with players in slots 0 and 2, the one in slot 2 is at position 1.
				if (slot->GetState() == slot::Slot::SS_PLAYER && slot->GetPlayer()) {
					players.push_back(slot->Wrap(space, ctx, si, ep));
				}
			}
		}
		return new osk::value::Array(space, std::move(players));
	});
	add("get_turn", [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
						osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		osk::ExpectArgs(args, 0, ctx, si, ep);
		return new osk::value::Int(space, static_cast<int64_t>(m_current_turn.GetId()));
	});
	add("get_year", [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
						osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		osk::ExpectArgs(args, 0, ctx, si, ep);
		// The year is worked out from the turn id on each call, so it cannot drift from what
		// get_turn reports.
		return new osk::value::Int(space, turn::YearOf(m_current_turn.GetId()));
	});
	add("is_turn_complete", [this, int_arg, slot_index](gc::Space* space, osk::context::Context* ctx,
								const osk::si_t& si, osk::ExecutionPointer& ep,
								const std::vector<osk::Value*>& args) -> osk::Value* {
		osk::ExpectArgs(args, 1, ctx, si, ep);
		slot::Slot* slot = GetSlotOrThrow(slot_index(int_arg(args, 0, ctx, si, ep), ctx, si, ep), ctx, si, ep);
		// A slot with no seated player counts as complete, so a script waiting for all slots is
		// not held up by an empty one. An index past the last slot still throws.
		Player* player = slot->GetState() == slot::Slot::SS_PLAYER ? slot->GetPlayer() : nullptr;
		return new osk::value::Bool(space, !player || player->IsTurnCompleted());
	});
	// Write access first, then the arguments, then a seated player.
	const auto player_slot = [this, int_arg, slot_index](const std::vector<osk::Value*>& args,
								 osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
		// Comes first so that a caller without write access is refused before anything about its
		// arguments or the slots is reported.
		CheckRW(ctx, si, ep);
		osk::ExpectArgs(args, 1, ctx, si, ep);
		const size_t index = slot_index(int_arg(args, 0, ctx, si, ep), ctx, si, ep);
		slot::Slot* slot = GetSlotOrThrow(index, ctx, si, ep);
		if (slot->GetState() != slot::Slot::SS_PLAYER || !slot->GetPlayer()) {
			throw osk::Exception(
				osk::EC_GAME, "Player id " + std::to_string(index) + " is not player", ctx, si, ep);
		}
		// The index is returned instead of the slot because CompleteTurn and UncompleteTurn take
		// an index and look the slot up again.
		return index;
	};
	add("complete_turn", [this, player_slot](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							 osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		// player_slot runs as the argument, so when it throws, CompleteTurn is never entered and
		// no turn status changes.
		CompleteTurn(player_slot(args, ctx, si, ep));
		return new osk::value::Undefined(space);
	});
	add("uncomplete_turn", [this, player_slot](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		UncompleteTurn(player_slot(args, ctx, si, ep));
		return new osk::value::Undefined(space);
	});
	add("advance_turn", [this, int_arg](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		CheckRW(ctx, si, ep);
		osk::ExpectArgs(args, 1, ctx, si, ep);
		const int64_t turn_id = int_arg(args, 0, ctx, si, ep);
		// Rejected before the cast to size_t, where a negative id would become a huge one. Zero
		// passes, and the id is not compared with the current turn.
		if (turn_id < 0) {
			throw osk::Exception(osk::EC_GAME, "Invalid turn id: " + std::to_string(turn_id), ctx, si, ep);
		}
		AdvanceTurn(static_cast<size_t>(turn_id));
		return new osk::value::Undefined(space);
	});
	add("get_settings", [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		osk::ExpectArgs(args, 0, ctx, si, ep);
		// The settings are part of the state, so without one there is nothing to wrap, and the
		// script gets an error here instead of Undefined.
		if (!m_state) {
			throw osk::Exception(osk::EC_GAME, "Game not initialized", ctx, si, ep);
		}
		return m_state.load()->settings.Wrap(space, ctx, si, ep);
	});
	add("get_map", [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
					   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		osk::ExpectArgs(args, 0, ctx, si, ep);
		if (!m_map) {
			throw osk::Exception(osk::EC_GAME, "Map not initialized", ctx, si, ep);
		}
		return m_map.load()->Wrap(space, ctx, si, ep);
	});
	add("register_event", [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							  osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		// The argument list is passed on whole and unchecked; RegisterEvent gets the context and
		// position it needs to report errors at the script's call.
		RegisterEvent(space, ctx, si, ep, args);
		return new osk::value::Undefined(space);
	});
	add("event", [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
					 const std::vector<osk::Value*>& args) -> osk::Value* {
		MakeEvent(space, ctx, si, ep, args);
		return new osk::value::Undefined(space);
	});
	add("get_fm", [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
					  const std::vector<osk::Value*>& args) -> osk::Value* {
		osk::ExpectArgs(args, 0, ctx, si, ep);
		// Unlike get_settings, this answers Undefined when there is no state, so a script can test
		// for the faction manager without catching an error.
		if (!m_state) {
			return new osk::value::Undefined(space);
		}
		return m_state.load()->GetFM()->Wrap(space, ctx, si, ep);
	});
	// The managers at call time: an object made before the game's managers
	// existed still reaches them.
	typedef std::function<osk::Wrappable*()> manager_f;
	const auto manager_getter = [&](const char* name, const manager_f& get) {
		// The native keeps its own copy of get. The function passed in is a temporary that is gone
		// once manager_getter has returned, while scripts call the native later.
		add(name, [get](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
					  const std::vector<osk::Value*>& args) -> osk::Value* {
			osk::ExpectArgs(args, 0, ctx, si, ep);
			osk::Wrappable* manager = get();
			return manager ? manager->Wrap(space, ctx, si, ep) : new osk::value::Undefined(space);
		});
	};
	manager_getter("get_um", [this]() -> osk::Wrappable* { return GetUM(); });
	manager_getter("get_bm", [this]() -> osk::Wrappable* { return GetBM(); });
	manager_getter("get_rm", [this]() -> osk::Wrappable* { return GetRM(); });
	manager_getter("get_tm", [this]() -> osk::Wrappable* { return GetTM(); });
	add("is_started", [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
						  osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		osk::ExpectArgs(args, 0, ctx, si, ep);
		return new osk::value::Bool(space, IsStarted());
	});
	add("select_tile", [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
						   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		osk::ExpectArgs(args, 1, ctx, si, ep);
		osk::value::Object* object = osk::ExpectArgObjectClass(args, 0, map::tile::Tile::CLASS_NAME, ctx, si, ep);
		const map::tile::Tile* tile = map::tile::Tile::Unwrap(object);
		// An object of the right class can still unwrap to null, so the class check above does not
		// replace this test.
		if (!tile) {
			throw osk::Exception(osk::EC_GAME, "Tile does not exist", ctx, si, ep);
		}
		FrontendRequest request(FrontendRequest::FR_TILE_SELECT);
		// The request carries coordinates and not the tile pointer, as it waits in a queue until
		// the frontend asks for it.
		request.data.tile_select.tile_x = tile->x;
		request.data.tile_select.tile_y = tile->y;
		AddFrontendRequest(request);
		return new osk::value::Undefined(space);
	});
	add("select_unit", [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
						   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		osk::ExpectArgs(args, 1, ctx, si, ep);
		osk::value::Object* object = osk::ExpectArgObjectClass(args, 0, unit::Unit::WRAP_CLASS, ctx, si, ep);
		const unit::Unit* unit = unit::Unit::Unwrap(object);
		if (!unit) {
			throw osk::Exception(osk::EC_GAME, "Unit does not exist", ctx, si, ep);
		}
		FrontendRequest request(FrontendRequest::FR_UNIT_SELECT);
		// As with tiles, only a plain value crosses to the frontend: the id, which stays valid to
		// hold even if the unit is gone by the time the request is read.
		request.data.unit_select.unit_id = unit->GetId();
		AddFrontendRequest(request);
		return new osk::value::Undefined(space);
	});
	add("select_base", [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
						   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		osk::ExpectArgs(args, 1, ctx, si, ep);
		osk::value::Object* object = osk::ExpectArgObjectClass(args, 0, base::Base::CLASS_NAME, ctx, si, ep);
		const base::Base* base = base::Base::Unwrap(object);
		if (!base) {
			throw osk::Exception(osk::EC_GAME, "Base does not exist", ctx, si, ep);
		}
		FrontendRequest request(FrontendRequest::FR_BASE_SELECT);
		request.data.base_select.base_id = base->m_id;
		AddFrontendRequest(request);
		return new osk::value::Undefined(space);
	});
	// The managers of the game as the object is made.
	const auto manager = [&](const char* name, osk::Wrappable* object) {
		// A manager that does not exist yet leaves its property out altogether, and it is not
		// added later. An object made that early has no "um", yet its get_um() finds the unit
		// manager once there is one.
		if (object) {
			properties.emplace(name, object->Wrap(space, ctx, si, ep));
		}
	};
	manager("tm", GetTM());
	manager("rm", GetRM());
	manager("um", GetUM());
	manager("bm", GetBM());
	manager("am", GetAM());
	// The table is moved into the object, so every property must have been added before this line.
	// The game is passed as the wrapped object under the class name GAME.
	return new osk::value::Object(space, ctx, si, ep, std::move(properties), GAME, this);
}

}  // namespace backend
}  // namespace game
