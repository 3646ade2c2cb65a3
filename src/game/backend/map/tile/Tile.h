#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "game/backend/ResourceRelated.h"
#include "game/backend/SelfCell.h"
#include "osk/Wrappable.h"

namespace types {
class Buffer;
}

namespace game {
namespace backend {

class Game;

namespace unit {
class Unit;
}
namespace base {
class Base;
}
namespace slot {
class Slot;
}

namespace map {
namespace tile {

class Tiles;

enum direction_t : uint8_t {
	D_NONE = 0,
	D_W = 1,
	D_NW = 2,
	D_N = 3,
	D_NE = 4,
	D_E = 5,
	D_SE = 6,
	D_S = 7,
	D_SW = 8,
};

// One diamond cell of the map. Records live by value in the grid, which
// wires the neighbour links and the corner pointers once; a corner is one
// value shared by up to four tiles, so writing it through one tile changes
// it for all of them.
//
// Its game is the field `game` rather than a GameObject base, since the grid
// default-constructs its records before it hands them their game.
class Tile : public osk::Wrappable, public ResourceRelated {
public:
	// The class name of a tile's script object, which other code compares
	// against to recognise tiles.
	static const std::string CLASS_NAME;

	struct elevation_t {
		int64_t* center = nullptr;
		int64_t* left = nullptr;
		int64_t* top = nullptr;
		int64_t* right = nullptr;
		int64_t* bottom = nullptr;
		// Left, top, right, bottom.
		std::array<int64_t*, 4> corners = {};
	};
	// The two values this tile owns; the other corners belong to neighbours
	// or to the grid's edge storage.
	struct elevation_data_t {
		int64_t bottom = 0;
		int64_t center = 0;
	};

	Tile() = default;
	Tile(const Tile& other) = default;
	Tile& operator=(const Tile& other) = default;
	~Tile() override = default;

	// The game the tile belongs to.
	Game* game = nullptr;
	Tiles* tiles = nullptr;

	size_t x = 0;
	size_t y = 0;

	elevation_t elevation = {};
	elevation_data_t elevation_data = {};

	Tile* W = nullptr;
	Tile* NW = nullptr;
	Tile* N = nullptr;
	Tile* NE = nullptr;
	Tile* E = nullptr;
	Tile* SE = nullptr;
	Tile* S = nullptr;
	Tile* SW = nullptr;
	// W, NW, N, NE, E, SE, S, SW.
	std::array<Tile*, 8> neighbours = {};

	bool is_water = false;
	uint8_t moisture = 0;
	uint8_t rockiness = 0;
	uint8_t bonus = 0;
	uint16_t features = 0;
	uint16_t terraforming = 0;

	// Kept up to date by the unit and base code.
	std::map<size_t, unit::Unit*> units = {};
	base::Base* base = nullptr;

	bool is_locked = false;
	uint64_t locked_by = 0;

	// The keys of the custom values the scripts have set, so that they can
	// be sent to a joining player.
	std::set<std::string> custom_keys;

	// The neighbour in a direction, the tile itself for D_NONE; any other
	// value throws std::runtime_error.
	Tile* GetNeighbour(direction_t direction);
	// Defined for D_W to D_SW.
	static const std::string& GetDirectionName(direction_t direction);
	// The mean of four corner elevations, truncated toward zero. Their sum
	// can overflow 64 bits when a file or a peer sends extreme elevations;
	// the mean always fits.
	static int64_t CornerMean(int64_t left, int64_t top, int64_t right, int64_t bottom);

	// Recomputes the centre from the corners and the water flag: water when
	// at least three of the five values lie below 0.
	void Update();
	// Zeroes the corners (for every tile sharing them) and the terrain
	// values; the centre keeps its value until the next Update.
	void Clear();

	bool IsAdjacentTo(const Tile* other) const;

	void Lock(uint64_t owner);
	void Unlock();
	bool IsLocked() const { return is_locked; }
	bool IsLockedBy(uint64_t owner) const { return is_locked && locked_by == owner; }

	// Twelve Int items: coordinates, the five elevations, moisture,
	// rockiness, bonus, features and terraforming.
	static types::Buffer Serialize(const Tile* tile);
	// Reads a whole item before it changes anything; an item that names
	// other coordinates than the tile's own is refused with
	// std::runtime_error, since it would put the tile at a place where the
	// grid does not hold it. Runs Update afterwards.
	static void Unserialize(Tile* tile, types::Buffer& buffer);

	// The tile's identity in a serialised script value: x, then y. The
	// reader resolves them on the receiving side's map; a game without a
	// map, coordinates outside it and coordinates between two tiles of a row
	// are refused with std::runtime_error.
	static void SerializeWrapped(types::Buffer* buffer, const Tile* tile);
	static osk::Value* UnserializeWrapped(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep, Game* game, types::Buffer* buffer);
	// Registers the pair above for the class "Tile" once per process.
	static void RegisterValueSerializer();

	// The yields of the tile for the player in the slot, as the game scripts
	// compute them in the tile manager's "get_tile_resources" event: one Int
	// from 0 to 255 per defined resource. Failures are script errors; a
	// slot without a player is refused with OSKGameError.
	osk::Value* GetResourcesAsValue(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep, slot::Slot* slot);
	std::unordered_map<std::string, uint8_t> GetResources(gc::Space* space, osk::context::Context* ctx,
		const osk::si_t& si, osk::ExecutionPointer& ep, slot::Slot* slot);

	// "@[ x y ]".
	std::string ToString() const;

	// Dereferences the value and returns the tile its object wraps, or null
	// when it wraps nothing. Callers pass only tile objects.
	static Tile* Unwrap(osk::Value* value);

	// Its methods fail with "Tile no longer exists" once the tile is gone.
	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;

private:
	SelfCell m_self;
};

}  // namespace tile
}  // namespace map
}  // namespace backend
}  // namespace game
