/*
 * Locks sets of tiles for slots and gives the game scripts an object for querying the map.
 * Requests wait in a queue until ProcessTileLockRequests hands them over as one batch, and
 * ProcessBatch then adds or drops entries in a table kept per slot. That table is separate from
 * the flags in the tiles: LockTiles and UnlockTiles set only the flags, ProcessBatch and
 * ReleaseTileLocks change only the table. Callbacks sit in a third list until LockTiles locks an
 * equal set. Script members and the batch closure reach the manager through the shared cell
 * m_self, which the destructor nulls.
 */
#include "game/backend/map/tile/TileManager.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "game/backend/Game.h"
#include "game/backend/ManagerMethods.h"
#include "game/backend/State.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "osk/Bindings.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/callable/Native.h"
#include "osk/value/Callable.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"

namespace game {
namespace backend {
namespace map {
namespace tile {

const std::string TileManager::CLASS_NAME = "TileManager";

namespace {

typedef std::shared_ptr<TileManager*> self_t;

// A set has no duplicates, so equal sizes plus a one-way inclusion test prove equality. {A, B}
// against {A, B, C} fails on size; {A, B} against {A, C} fails when B is looked up.
bool Equal(const tile_set_t& a, const tile_set_t& b) {
	if (a.size() != b.size()) {
		return false;
	}
	for (Tile* tile : a) {
		if (!b.count(tile)) {
			return false;
		}
	}
	return true;
}

// Turns a nulled cell into a script error. Members call this each time they run instead of keeping
// the raw pointer, which would dangle after the manager is destroyed.
TileManager* Live(const self_t& self, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (!*self) {
		throw osk::Exception(osk::EC_GAME, "Tile manager no longer exists", ctx, si, ep);
	}
	return *self;
}

int64_t IntArg(const std::vector<osk::Value*>& args, size_t index, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep) {
	// The cast relies on ExpectArgType to let nothing but a T_INT value through.
	return static_cast<osk::value::Int*>(osk::ExpectArgType(args, index, osk::Value::T_INT, ctx, si, ep))->value;
}

Tile* TileArg(const std::vector<osk::Value*>& args, size_t index, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep) {
	// The class is checked first because Unwrap expects a tile object; a matching class name still
	// does not prove that a tile is wrapped, hence the null test.
	Tile* tile = Tile::Unwrap(osk::ExpectArgObjectClass(args, index, Tile::CLASS_NAME, ctx, si, ep));
	if (!tile) {
		// An object of class "Tile" that a script built itself.
		throw osk::Exception(osk::EC_INVALID_CALL,
			"Argument " + std::to_string(index) + " is expected to be object of class " + Tile::CLASS_NAME +
				", found class: " + Tile::CLASS_NAME + " without a tile",
			ctx, si, ep);
	}
	return tile;
}

// The space of the game's state, in which the game's managers live.
gc::Space* SpaceOf(const Game* game) {
	const backend::State* state = game->GetState();
	return state ? state->GetGCSpace() : nullptr;
}

}  // namespace

// The base is initialised before m_game, so the space is taken from the parameter and not from the
// member.
TileManager::TileManager(Game* game)
	: osk::GCWrappable(SpaceOf(game))
	, m_game(game)
	, m_self(std::make_shared<TileManager*>(this)) {
	// Script values that hold tiles cross the network once a game has tiles.
	Tile::RegisterValueSerializer();
}

// Closures hold their own copies of the shared pointer, so the pointer inside the cell is nulled.
// Resetting m_self alone would leave them with the old address.
TileManager::~TileManager() {
	*m_self = nullptr;
}

// Does not test for earlier locks; a caller that must not take over a tile asks FindLockedTile
// first. The flags are set before the callback runs, so the callback finds the whole set locked.
void TileManager::LockTiles(const size_t owner, const tile_set_t& tiles) {
	for (Tile* tile : tiles) {
		tile->Lock(owner);
	}
	// The search stops at the oldest match: with two callbacks waiting for {A, B}, the first call
	// runs one and a second call for the same set runs the other.
	const auto it = std::find_if(m_tile_lock_callbacks.begin(), m_tile_lock_callbacks.end(),
		[&tiles](const tile_lock_callback_t& callback) { return Equal(callback.tiles, tiles); });
	if (it == m_tile_lock_callbacks.end()) {
		return;
	}
	// The entry goes first, so the callback may register new ones.
	const std::function<void()> on_complete = std::move(it->on_complete);
	m_tile_lock_callbacks.erase(it);
	// Calling an empty std::function would throw; such an entry is still used up by the match.
	if (on_complete) {
		on_complete();
	}
}

// Clears only the flags in the tiles; a lock recorded in m_tile_locks stays until an unlock
// request or ReleaseTileLocks drops it.
void TileManager::UnlockTiles(size_t, const tile_set_t& tiles) {
	for (Tile* tile : tiles) {
		tile->Unlock();
	}
}

// The iteration order of the set is unspecified, so when several tiles are locked a caller cannot
// rely on which one it gets. An empty set gives null.
Tile* TileManager::FindLockedTile(const tile_set_t& tiles) const {
	for (Tile* tile : tiles) {
		if (tile->IsLocked()) {
			return tile;
		}
	}
	return nullptr;
}

// Accepts any slot number; ProcessBatch checks the slot and its state when the request is handled.
void TileManager::AddTileLockRequest(const bool is_lock, const size_t initiator_slot, const tile_set_t& tiles) {
	m_tile_lock_requests.push_back({ is_lock, initiator_slot, tiles });
}

// Runs nothing itself, even if the tiles are locked already: the callback waits for a later
// LockTiles call with an equal set.
void TileManager::AddTileLockCallback(const tile_set_t& tiles, const std::function<void()>& on_complete) {
	m_tile_lock_callbacks.push_back({ tiles, on_complete });
}

void TileManager::ProcessTileLockRequests() {
	backend::State* state = m_game->GetState();
	// Returning before the queue is touched keeps the requests for a later call.
	if (!m_game->IsRunning() || !state || !state->IsMaster()) {
		return;
	}
	if (m_tile_lock_requests.empty()) {
		return;
	}
	// Requests queued while this batch runs wait for the next call.
	auto batch = std::make_shared<std::vector<tile_lock_request_t>>(std::move(m_tile_lock_requests));
	// A moved-from vector is valid but its contents are unspecified; clearing it gives new
	// requests a known empty queue.
	m_tile_lock_requests.clear();
	const self_t self = m_self;
	// The closure shares ownership of the batch and the cell, so it does not depend on this
	// function's locals, and copying it does not copy the requests.
	state->WithOSK(this, [self, batch](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
		if (*self) {
			(*self)->ProcessBatch(*batch);
		}
	});
}

// Handles requests in queue order, which matters within a batch: a lock of {A} for slot 2 followed
// by its unlock adds an entry, then finds and removes it. Reversed, the unlock would find no match
// and the lock would remain.
void TileManager::ProcessBatch(const std::vector<tile_lock_request_t>& batch) {
	backend::State* state = m_game->GetState();
	for (const auto& request : batch) {
		const std::string slot_text = std::to_string(request.initiator_slot);
		slot::Slot* slot = nullptr;
		try {
			// GetSlot may report a bad number by throwing; catching it here lets the rest of the
			// batch go on.
			slot = state ? state->slots->GetSlot(request.initiator_slot) : nullptr;
		} catch (const std::out_of_range&) {
			slot = nullptr;
		}
		if (!slot) {
			// A peer can name any number; one that is no slot is skipped.
			Log("Skipping tile locks/unlocks for slot " + slot_text + " (no such slot)");
			continue;
		}
		const auto slot_state = slot->GetState();
		// The state is read when the batch runs, so a slot that stopped being a player while its
		// request was waiting is skipped.
		if (slot_state != slot::Slot::SS_PLAYER) {
			Log("Skipping tile locks/unlocks for slot " + slot_text + " (invalid slot state: " +
				std::to_string(static_cast<int64_t>(slot_state)) + ")");
			continue;
		}
		auto& locks = m_tile_locks[request.initiator_slot];
		if (request.is_lock) {
			Log("Locking tiles for " + slot_text + ": " + TilesToString(request.tiles));
			// Equal sets are not merged: locking the same set twice makes two entries, and each
			// needs its own unlock.
			locks.push_back({ request.tiles, {} });
			locks.back().timer.SetTimeout(kLockTimeoutMs);
			continue;
		}
		// Only whole sets match. A lock on {A, B} is not dropped or reduced by an unlock of {A}.
		const auto it = std::find_if(locks.begin(), locks.end(),
			[&request](const tile_lock_t& lock) { return Equal(lock.tiles, request.tiles); });
		if (it == locks.end()) {
			Log("Could not find matching tile locks for " + slot_text + ": " + TilesToString(request.tiles));
			continue;
		}
		Log("Unlocking tiles for " + slot_text + ": " + TilesToString(request.tiles));
		locks.erase(it);
		// Erasing the key destroys the vector that locks refers to, so the reference must not be
		// used after this.
		if (locks.empty()) {
			m_tile_locks.erase(request.initiator_slot);
		}
	}
}

void TileManager::ReleaseTileLocks(const size_t slot) {
	const auto it = m_tile_locks.find(slot);
	if (it == m_tile_locks.end()) {
		return;
	}
	// Counts lock entries, not tiles: two locks of three tiles each are logged as 2.
	Log("Releasing " + std::to_string(it->second.size()) + " tile locks");
	m_tile_locks.erase(it);
}

// The flags in the tiles are not changed; whoever needs them cleared calls UnlockTiles.
void TileManager::Clear() {
	m_tile_lock_requests.clear();
	m_tile_locks.clear();
	m_tile_lock_callbacks.clear();
}

// Tiles appear in the set's iteration order, so two equal sets may give different texts.
std::string TileManager::TilesToString(const tile_set_t& tiles) {
	std::string text = "Tiles( [\n";
	for (const Tile* tile : tiles) {
		text += "    Tile( {\n";
		text += "        x: " + std::to_string(tile->x) + "\n";
		text += "        y: " + std::to_string(tile->y) + "\n";
		text += "    } ),\n";
	}
	text += "] )";
	return text;
}

// Takes the shortest of the direct way and the two ways round the map; only x wraps. On width 80,
// from (2, 0) to (78, 0), dx is -76: direct gives 38, east 78 and west 2, so the result is 2. A
// tile's x and y share parity, so the direct sum is even and the shift loses nothing.
int32_t TileManager::GetDistance(const Tile* a, const Tile* b, const uint32_t map_width) {
	// 32-bit arithmetic on the low bits of the coordinates.
	const int32_t ax = static_cast<int32_t>(a->x);
	const int32_t ay = static_cast<int32_t>(a->y);
	const int32_t bx = static_cast<int32_t>(b->x);
	const int32_t by = static_cast<int32_t>(b->y);
	const int32_t w = static_cast<int32_t>(map_width);
	const int32_t dy = std::abs(ay - by);
	const int32_t dx = ax - bx;
	const int32_t direct = (std::abs(dx) + dy) >> 1;
	const int32_t east = (std::abs(dx - w) + dy) >> 1;
	const int32_t west = (std::abs(dx + w) + dy) >> 1;
	return std::min({ direct, east, west });
}

Map* TileManager::GetMapOrThrow(osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) const {
	Map* map = m_game->IsInitialized() ? m_game->GetMap() : nullptr;
	if (!map) {
		throw osk::Exception(osk::EC_GAME, "Map is not ready.", ctx, si, ep);
	}
	return map;
}

osk::Value* TileManager::Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	// Closures capture the cell, not this. Their own space and ctx parameters hide the outer ones,
	// so results are created with what the caller passes at call time.
	const self_t self = m_self;
	typedef osk::callable::Native::executor_t executor_t;
	const auto native = [space, ctx](executor_t executor) {
		return new osk::callable::Native(space, ctx, std::move(executor));
	};
	osk::value::Object::properties_t members;
	methods::AddEventMethods(
		space, ctx,
		[self](osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) -> osk::Wrappable* {
			return Live(self, ctx, si, ep);
		},
		members);
	members.emplace("get_map_width",
		native([self](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>&) -> osk::Value* {
			// The map is looked up on each call, so an object wrapped before the map is ready
			// works once it is.
			const Map* map = Live(self, ctx, si, ep)->GetMapOrThrow(ctx, si, ep);
			return new osk::value::Int(space, map->GetWidth());
		}));
	members.emplace("get_map_height",
		native([self](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>&) -> osk::Value* {
			const Map* map = Live(self, ctx, si, ep)->GetMapOrThrow(ctx, si, ep);
			return new osk::value::Int(space, map->GetHeight());
		}));
	members.emplace("get_tile",
		native([self](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>& args) -> osk::Value* {
			osk::ExpectArgs(args, 2, ctx, si, ep);
			const int64_t x = IntArg(args, 0, ctx, si, ep);
			const int64_t y = IntArg(args, 1, ctx, si, ep);
			Map* map = Live(self, ctx, si, ep)->GetMapOrThrow(ctx, si, ep);
			const uint32_t width = map->GetWidth();
			const uint32_t height = map->GetHeight();
			// The checks below rely on this throwing: none of them returns after calling it.
			const auto fail = [&](const std::string& reason) {
				throw osk::Exception(osk::EC_INVALID_CALL, reason, ctx, si, ep);
			};
			if (x >= static_cast<int64_t>(width)) {
				fail("X coordinate exceeds map width ( " + std::to_string(x) + " >= " + std::to_string(width) + " )");
			}
			if (y >= static_cast<int64_t>(height)) {
				fail("Y coordinate exceeds map height ( " + std::to_string(y) + " >= " + std::to_string(height) +
					 " )");
			}
			if (x < 0) {
				fail("X coordinate can't be negative ( " + std::to_string(x) + " < 0");
			}
			if (y < 0) {
				fail("Y coordinate can't be negative ( " + std::to_string(y) + " < 0");
			}
			// A row holds only every second x, so both coordinates must be even or both odd: (3,
			// 5) passes, (3, 4) is refused.
			if ((x & 1) != (y & 1)) {
				fail("X and Y oddity differs ( " + std::to_string(x) + " % 2 != " + std::to_string(y) + " % 2 )");
			}
			// Both values are now known to lie within the map, so the casts to size_t keep them
			// unchanged.
			return map->GetTile(static_cast<size_t>(x), static_cast<size_t>(y))->Wrap(space, ctx, si, ep);
		}));
	members.emplace("get_distance",
		native([self](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>& args) -> osk::Value* {
			osk::ExpectArgs(args, 2, ctx, si, ep);
			const Tile* a = TileArg(args, 0, ctx, si, ep);
			const Tile* b = TileArg(args, 1, ctx, si, ep);
			const Map* map = Live(self, ctx, si, ep)->GetMapOrThrow(ctx, si, ep);
			return new osk::value::Int(space, GetDistance(a, b, map->GetWidth()));
		}));
	// Wrapped without a setter: scripts cannot replace the members.
	return new osk::value::Object(space, ctx, si, ep, std::move(members), CLASS_NAME, this);
}

TileManager* TileManager::Unwrap(osk::Value* value) {
	if (!value) {
		return nullptr;
	}
	// The type test must precede the static_cast below. The dynamic_cast then gives null both for
	// an object that wraps nothing and for one that wraps something else.
	const osk::Value* object = value->Deref();
	if (object->type != osk::Value::T_OBJECT) {
		return nullptr;
	}
	return dynamic_cast<TileManager*>(static_cast<const osk::value::Object*>(object)->GetWrapobj());
}

}  // namespace tile
}  // namespace map
}  // namespace backend
}  // namespace game
