/*
 * Keeps the map's diamond tiles in one grid and wires them so that neighbours share corner heights
 * through pointers instead of holding copies. Build sizes the storage, links the neighbours and
 * points the corners at their values; Resize runs it on the live grid, Unserialize on a separate
 * one that replaces the live grid once the tiles are read. A height written through one tile also
 * changes its neighbours, so RandomizeEdges and Unserialize call Update after their writes.
 */
#include "game/backend/map/tile/Tiles.h"

#include <stdexcept>
#include <string>

#include "types/Buffer.h"
#include "util/random/Random.h"

namespace game {
namespace backend {
namespace map {
namespace tile {

namespace {

// A tile's item in the body: a String item around twelve Int items.
constexpr uint64_t kTileItemSize = types::Buffer::kItemOverhead + 12 * (types::Buffer::kItemOverhead + 8);

}  // namespace

Tiles::Tiles(Map* map, const uint32_t width, const uint32_t height, Game* game)
	: m_map(map)
	, m_game(game) {
	if (width != 0 || height != 0) {
		Resize(width, height);
	}
}

Tiles::~Tiles() = default;

void Tiles::CheckSize(const uint32_t width, const uint32_t height) {
	const std::string size = "( " + std::to_string(width) + " x " + std::to_string(height) + " )";
	if (width % 2 != 0) {
		throw std::runtime_error("map width must be even " + size);
	}
	// The product is taken in 64 bits and limits the records apart from the sides: 256 x 128 gives
	// 32,768 and passes, while 512 x 512 keeps within both side limits but gives 262,144 and is
	// refused.
	if (width > kMaxWidth || height > kMaxHeight || static_cast<uint64_t>(width) * height > kMaxRecords) {
		throw std::runtime_error("map size too large " + size);
	}
}

void Tiles::Resize(const uint32_t width, const uint32_t height) {
	if (width == m_grid.width && height == m_grid.height) {
		return;
	}
	CheckSize(width, height);
	Build(m_grid, width, height);
}

void Tiles::Build(grid_t& grid, const uint32_t width, const uint32_t height) const {
	Log("Initializing tiles ( " + std::to_string(width) + " x " + std::to_string(height) + " )");
	grid.width = width;
	grid.height = height;
	grid.data.Resize(width, height);
	for (Tile& tile : grid.data) {
		tile.game = m_game;
		// The grid owns its records wherever they were built.
		tile.tiles = const_cast<Tiles*>(this);
	}
	// Sized before the corner pointers below are taken, since a later resize could move the values
	// and leave those pointers dangling.
	grid.top_vertices.resize(2 * static_cast<size_t>(width));
	grid.top_right_vertices.resize(width);
	if (height == 0 || width == 0) {
		return;
	}

	const size_t w = width;
	const size_t h = height;
	const auto at = [&grid, w](size_t x, size_t y) -> Tile* { return &grid.data[y * w + x / 2]; };

	// Links and every corner but the left one, which is the W neighbour's
	// right corner and is taken in a second pass, since the first tile of a
	// row takes it from the last.
	for (size_t y = 0; y < h; y++) {
		const size_t first = y & 1;
		// The ends of a row, which wrap onto each other: with w = 8, row 0 runs from x = 0 to 6
		// and row 1 from 1 to 7.
		const size_t last = w - 2 + first;
		for (size_t x = first; x < w; x += 2) {
			Tile* tile = at(x, y);
			tile->x = x;
			tile->y = y;
			tile->W = x >= first + 2 ? at(x - 2, y) : at(last, y);
			tile->E = x + 2 < w ? at(x + 2, y) : at(first, y);
			// A diagonal step changes the parity of both x and y, and the even width keeps that
			// true across the wrap: with w = 8, NW of (0, 2) is (7, 1).
			tile->NW = y == 0 ? tile : at(x == 0 ? w - 1 : x - 1, y - 1);
			tile->N = y < 2 ? tile : at(x, y - 2);
			tile->NE = y == 0 ? tile : at(x == w - 1 ? 0 : x + 1, y - 1);
			tile->SE = y + 1 == h ? tile : at(x == w - 1 ? 0 : x + 1, y + 1);
			tile->S = y + 2 >= h ? tile : at(x, y + 2);
			tile->SW = y + 1 == h ? tile : at(x == 0 ? w - 1 : x - 1, y + 1);
			tile->neighbours = { tile->W, tile->NW, tile->N, tile->NE, tile->E, tile->SE, tile->S, tile->SW };

			auto& elevation = tile->elevation;
			elevation.bottom = &tile->elevation_data.bottom;
			elevation.center = &tile->elevation_data.center;
			if (y == 0) {
				elevation.top = &grid.top_vertices[x];
				elevation.right = &grid.top_right_vertices[x];
			}
			else {
				// A top corner is the bottom corner of the tile two rows up. Row 1 has none there
				// and takes the right corner of its upper left neighbour: (3, 1) uses
				// top_right_vertices[2], which is also the right corner of (2, 0).
				elevation.top = y == 1 ? &grid.top_right_vertices[x - 1] : &at(x, y - 2)->elevation_data.bottom;
				elevation.right = &tile->NE->elevation_data.bottom;
			}
		}
	}
	for (size_t y = 0; y < h; y++) {
		for (size_t x = y & 1; x < w; x += 2) {
			Tile* tile = at(x, y);
			auto& elevation = tile->elevation;
			elevation.left = tile->W->elevation.right;
			elevation.corners = { elevation.left, elevation.top, elevation.right, elevation.bottom };
		}
	}
}

Tile* Tiles::At(const size_t x, const size_t y) {
	return const_cast<Tile*>(static_cast<const Tiles*>(this)->At(x, y));
}

const Tile* Tiles::At(const size_t x, const size_t y) const {
	// Past the width a record of the next row (or an unlinked one) would
	// answer, so both coordinates are checked.
	if (x >= m_grid.width || y >= m_grid.height) {
		throw std::out_of_range(
			"tile out of range ( " + std::to_string(x) + "x" + std::to_string(y) + " outside " +
			std::to_string(m_grid.width) + "x" + std::to_string(m_grid.height) + " )");
	}
	return &m_grid.data[y * m_grid.width + x / 2];
}

int64_t* Tiles::TopVertexAt(const size_t x, const size_t row) {
	if (row > 1) {
		throw std::out_of_range("top vertex row out of range: " + std::to_string(row));
	}
	return &m_grid.top_vertices.at(x + row * m_grid.width);
}

int64_t* Tiles::TopRightVertexAt(const size_t x) {
	return &m_grid.top_right_vertices.at(x);
}

void Tiles::Clear() {
	const size_t w = m_grid.width;
	for (size_t y = 0; y < m_grid.height; y++) {
		for (size_t x = y & 1; x < w; x += 2) {
			m_grid.data[y * w + x / 2].Clear();
		}
	}
}

std::vector<Tile*> Tiles::GetTilePointers(const std::atomic<bool>* cancel) {
	std::vector<Tile*> tiles;
	tiles.reserve(m_grid.data.size() / 2);
	const size_t w = m_grid.width;
	for (size_t y = 0; y < m_grid.height; y++) {
		for (size_t x = y & 1; x < w; x += 2) {
			tiles.push_back(&m_grid.data[y * w + x / 2]);
			if (cancel && cancel->load(std::memory_order_relaxed)) {
				// Drops the part gathered so far, so that a cancelled run does not hand out a list
				// that looks complete.
				return {};
			}
		}
	}
	return tiles;
}

void Tiles::Validate(const std::atomic<bool>* cancel) {
	if (m_is_validated) {
		return;
	}
	Log("Validating map");
	const size_t w = m_grid.width;
	for (size_t y = 0; y < m_grid.height; y++) {
		for (size_t x = y & 1; x < w; x += 2) {
			const Tile& tile = m_grid.data[y * w + x / 2];
			const std::string at = " at " + std::to_string(tile.x) + "x" + std::to_string(tile.y);
			if (tile.moisture > 3) {
				Log("tile moisture overflow ( " + std::to_string(tile.moisture) + " > 3 )" + at);
			}
			if (tile.rockiness > 3) {
				Log("tile rockiness overflow ( " + std::to_string(tile.rockiness) + " > 3 )" + at);
			}
			if (cancel && cancel->load(std::memory_order_relaxed)) {
				return;
			}
		}
	}
	m_is_validated = true;
}

void Tiles::RandomizeEdges(util::random::Random& random) {
	const size_t w = m_grid.width;
	const size_t h = m_grid.height;
	if (h == 0) {
		return;
	}
	for (size_t i = 0; i < w; i++) {
		const int64_t v = random.GetBool() ? 1 : -1;
		if (i % 2 == 0) {
			// The left corner is also the west tile's right corner, so the order of writes decides
			// its value: with w = 8, column 2 overwrites what column 0 put between them, and
			// column 6 overwrites what column 0 wrote across the wrap.
			Tile& tile = m_grid.data[i / 2];
			*tile.elevation.right = v;
			*tile.elevation.left = v;
			*tile.elevation.top = 0;
		}
		else {
			Tile& tile = m_grid.data[(h - 1) * w + i / 2];
			*tile.elevation.right = v;
			*tile.elevation.left = v;
			*tile.elevation.bottom = 0;
		}
	}
	// Rows 0, 1, h - 2 and h - 1, each once and in order.
	for (size_t y = 0; y < h; y++) {
		// Rows 1 and h - 2 are included because they share the corners just written, as row 1's
		// top and row h - 2's bottom. Adding to y instead of subtracting from h avoids unsigned
		// wraparound when h is 1.
		if (y < 2 || y + 2 >= h) {
			for (size_t x = y & 1; x < w; x += 2) {
				m_grid.data[y * w + x / 2].Update();
			}
		}
	}
}

types::Buffer Tiles::Serialize() const {
	types::Buffer buffer;
	buffer.WriteInt(m_grid.width);
	buffer.WriteInt(m_grid.height);
	const size_t w = m_grid.width;
	for (size_t y = 0; y < m_grid.height; y++) {
		for (size_t x = y & 1; x < w; x += 2) {
			buffer.WriteString(Tile::Serialize(&m_grid.data[y * w + x / 2]).ToString());
		}
	}
	buffer.WriteBool(m_is_validated);
	return buffer;
}

void Tiles::Unserialize(types::Buffer& buffer) {
	const int64_t width = buffer.ReadInt();
	const int64_t height = buffer.ReadInt();
	// Tested as 64-bit values, before the casts below could turn a width of 4,294,967,298 into 2.
	if (width < 0 || height < 0 || width > kMaxWidth || height > kMaxHeight) {
		throw std::runtime_error(
			"invalid map size ( " + std::to_string(width) + " x " + std::to_string(height) + " )");
	}
	const auto w = static_cast<uint32_t>(width);
	const auto h = static_cast<uint32_t>(height);
	CheckSize(w, h);
	// Half the positions hold a tile: 180 x 90 gives 90 * 90 = 8,100 tiles, so at 161 bytes each
	// at least 1,304,100 bytes must remain.
	const uint64_t count = static_cast<uint64_t>(w / 2) * h;
	if (count * kTileItemSize > buffer.GetRemaining()) {
		throw std::runtime_error(
			"map file too short for its size ( " + std::to_string(w) + " x " + std::to_string(h) + " needs " +
			std::to_string(count) + " tiles )");
	}

	// Built aside and moved in whole; moving the vectors keeps every pointer
	// into them valid.
	grid_t grid;
	Build(grid, w, h);
	for (size_t y = 0; y < h; y++) {
		for (size_t x = y & 1; x < w; x += 2) {
			types::Buffer item(buffer.ReadString());
			Tile::Unserialize(&grid.data[y * w + x / 2], item);
		}
	}
	// Again once every tile is in, since corners are shared.
	for (size_t y = 0; y < h; y++) {
		for (size_t x = y & 1; x < w; x += 2) {
			grid.data[y * w + x / 2].Update();
		}
	}
	// Tile pointers taken earlier from At or GetTilePointers belong to the replaced grid and must
	// be fetched again.
	m_grid = std::move(grid);
	// New contents are checked again when the map is processed.
	m_is_validated = false;
}

}  // namespace tile
}  // namespace map
}  // namespace backend
}  // namespace game
