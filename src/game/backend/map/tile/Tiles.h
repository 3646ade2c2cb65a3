#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "game/backend/map/tile/Records.h"
#include "game/backend/map/tile/Tile.h"
#include "types/Serializable.h"

namespace util {
namespace random {
class Random;
}
}  // namespace util

namespace game {
namespace backend {

class Game;

namespace map {

class Map;

namespace tile {

// The map's grid of diamond tiles. Tile (x, y) exists where x and y have the
// same parity and is record y * width + x / 2, so a row uses the first half
// of its slice of records; the other slots hold no record at all. Loops and
// files take y upward and, within a row, x from y & 1 upward in steps of 2.
// The map wraps horizontally, not vertically: a missing neighbour above the
// first rows or below the last rows is the tile itself.
//
// The buffer form is the body of a map file and of the tiles a host sends,
// so its reader checks every size against the bytes that remain and against
// the limits below before it allocates, and builds the new grid aside: a
// refused buffer leaves the grid as it was.
class Tiles : public types::Serializable {
	TORVIN_CLASS(types::Serializable, "Tiles")

public:
	// Limits of a grid, for every reader of a size: the generator, map
	// files and a host's snapshot. A tile costs a client some 25 KB of
	// terrain cells for the 161 bytes it came in, so the limits keep what a
	// peer or a file can make us build near what the largest planet the game
	// offers (180 x 90, 16,200 records) takes: about twice its records, and
	// a few times either side.
	static constexpr uint32_t kMaxWidth = 512;
	static constexpr uint32_t kMaxHeight = 512;
	static constexpr uint64_t kMaxRecords = 1u << 15;

	// The game is handed to every tile; the map passes its own.
	Tiles(Map* map, uint32_t width, uint32_t height, Game* game = nullptr);
	Tiles(const Tiles&) = delete;
	Tiles& operator=(const Tiles&) = delete;
	~Tiles() override;

	// Builds or rebuilds the grid and its links; the current sizes return at
	// once. An odd width (whose rows could not wrap onto each other) and
	// sizes beyond the limits are refused with std::runtime_error before
	// anything changes.
	void Resize(uint32_t width, uint32_t height);

	uint32_t GetWidth() const { return m_grid.width; }
	uint32_t GetHeight() const { return m_grid.height; }
	size_t GetRecordCount() const { return m_grid.data.size(); }
	// A slot per position, the tiles' records made (Records).
	Records<Tile>& GetVector() { return m_grid.data; }
	const Records<Tile>& GetVector() const { return m_grid.data; }
	Map* GetMap() const { return m_map; }
	bool IsValidated() const { return m_is_validated; }

	// Coordinates outside the grid throw std::out_of_range. Coordinates of
	// the wrong parity name the record of their row's tile at x - 1 or x + 1.
	Tile* At(size_t x, size_t y);
	const Tile* At(size_t x, size_t y) const;

	// Edge storage of the first row's upper corners (row 0 or 1 of the top
	// corners); std::out_of_range beyond it.
	int64_t* TopVertexAt(size_t x, size_t row = 0);
	int64_t* TopRightVertexAt(size_t x);

	// Tile::Clear on every tile.
	void Clear();
	// Every tile in grid order; empty when the flag is found raised.
	std::vector<Tile*> GetTilePointers(const std::atomic<bool>* cancel);
	// Logs out-of-range moisture and rockiness once; a cancelled run leaves
	// the grid unvalidated.
	void Validate(const std::atomic<bool>* cancel);
	// Corners of the first and the last row become +1 or -1 at random, the
	// outer corners 0.
	void RandomizeEdges(util::random::Random& random);

	types::Buffer Serialize() const override;
	void Unserialize(types::Buffer& buffer) override;

private:
	struct grid_t {
		uint32_t width = 0;
		uint32_t height = 0;
		std::vector<int64_t> top_vertices;
		std::vector<int64_t> top_right_vertices;
		Records<Tile> data;
	};

	static void CheckSize(uint32_t width, uint32_t height);
	// Sizes the grid with fresh tiles and wires them.
	void Build(grid_t& grid, uint32_t width, uint32_t height) const;

	Map* m_map;
	Game* m_game;
	grid_t m_grid;
	bool m_is_validated = false;
};

}  // namespace tile
}  // namespace map
}  // namespace backend
}  // namespace game
