#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/backend/map/tile/TileLock.h"
#include "osk/GCWrappable.h"

namespace game {
namespace backend {

class Game;

namespace map {

class Map;

namespace tile {

// The game's service for tile locks and the object through which the game
// scripts query the map. The lock itself lives in each tile; the manager
// locks and unlocks whole sets and, on the master, keeps per slot the locks
// that the slots' requests asked for.
//
// Game thread only; it takes no lock of its own.
class TileManager : public osk::GCWrappable {
	TORVIN_CLASS(gc::Object, "TileManager")

public:
	// The class of the manager's script object.
	static const std::string CLASS_NAME;
	// How long a held lock's timer runs, in milliseconds.
	static constexpr uint64_t kLockTimeoutMs = 10000;

	// Registers in the game's collection space; must run inside an
	// accumulation of it.
	explicit TileManager(Game* game);
	TileManager(const TileManager&) = delete;
	TileManager& operator=(const TileManager&) = delete;
	~TileManager() override;

	// Locks every tile for the owner (a locked tile changes owner), then runs
	// the first pending callback whose set equals this one, and only it.
	void LockTiles(size_t owner, const tile_set_t& tiles);
	// Unlocks every tile, whoever holds it; the owner is not looked at.
	void UnlockTiles(size_t owner, const tile_set_t& tiles);
	// The first locked tile in the set's order, or null.
	Tile* FindLockedTile(const tile_set_t& tiles) const;

	// Producers of the queue and the callback list append here, in the order
	// in which they are to be processed and matched.
	void AddTileLockRequest(bool is_lock, size_t initiator_slot, const tile_set_t& tiles);
	void AddTileLockCallback(const tile_set_t& tiles, const std::function<void()>& on_complete);

	// On the master of a running game, records (lock) or drops (unlock) held
	// locks for every queued request; elsewhere the queue waits.
	void ProcessTileLockRequests();
	// Forgets the slot's held locks; the tiles stay locked.
	void ReleaseTileLocks(size_t slot);
	// Empties the queue, the held locks and the callbacks, running none.
	void Clear();

	const std::vector<tile_lock_request_t>& GetTileLockRequests() const { return m_tile_lock_requests; }
	const std::unordered_map<size_t, std::vector<tile_lock_t>>& GetTileLocks() const { return m_tile_locks; }
	size_t GetTileLockCallbackCount() const { return m_tile_lock_callbacks.size(); }

	// The multi-line text of a set used in the log.
	static std::string TilesToString(const tile_set_t& tiles);

	// The tile distance on a map of the given width, which wraps east to west.
	static int32_t GetDistance(const Tile* a, const Tile* b, uint32_t map_width);

	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;
	// Dereferences the value and returns what its object wraps, or null.
	static TileManager* Unwrap(osk::Value* value);

private:
	// The game's map, or OSKGameError "Map is not ready." before it is there.
	Map* GetMapOrThrow(osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) const;
	void ProcessBatch(const std::vector<tile_lock_request_t>& batch);

	Game* const m_game;
	std::vector<tile_lock_request_t> m_tile_lock_requests;
	std::unordered_map<size_t, std::vector<tile_lock_t>> m_tile_locks;
	std::vector<tile_lock_callback_t> m_tile_lock_callbacks;

	// The members of script objects reach the manager through this, so a
	// member that a script keeps after the manager is gone fails cleanly.
	std::shared_ptr<TileManager*> m_self;
};

}  // namespace tile
}  // namespace map
}  // namespace backend
}  // namespace game
