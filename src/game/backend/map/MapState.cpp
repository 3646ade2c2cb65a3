#include "game/backend/map/MapState.h"

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include "game/backend/map/Consts.h"
#include "game/backend/map/tile/Tiles.h"
#include "platform/Memory.h"
#include "platform/PagePrefaulter.h"
#include "types/Buffer.h"

namespace game {
namespace backend {
namespace map {

using tile::TileState;

namespace {

// Every stored tile state holds its moisture texture, a 56 x 56 cell of
// four bytes per pixel, so a stored state is at least that long.
constexpr uint64_t kMinTileStateSize = 56 * 56 * 4;

}  // namespace

MapState::MapState() = default;

MapState::~MapState() {
	// The moisture textures draw into the block, which goes after them.
	tile_states.Clear();
}

void MapState::LinkTileStates(const std::atomic<bool>* cancel) {
	const size_t w = dimensions.x;
	const size_t h = dimensions.y;
	// Records are rebuilt from scratch: an old record's links would point
	// into the layout it was linked for.
	tile_states.Clear();
	m_moisture_prefaulter.reset();
	m_moisture_bitmaps.reset();
	m_freed_pass_textures = false;
	tile_states.Resize(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
	Log("Linking tile states");
	if (w == 0 || h == 0) {
		return;
	}
	const auto at = [this, w](size_t x, size_t y) -> TileState* { return &tile_states[y * w + x / 2]; };
	for (size_t y = 0; y < h; y++) {
		const size_t first = y & 1;
		const size_t last = w >= 2 ? w - 2 + first : first;
		for (size_t x = first; x < w; x += 2) {
			TileState* ts = at(x, y);
			ts->W = x >= first + 2 ? at(x - 2, y) : at(last, y);
			ts->E = x + 2 < w ? at(x + 2, y) : at(first, y);
			ts->NW = y == 0 ? ts : at(x == 0 ? w - 1 : x - 1, y - 1);
			ts->N = y < 2 ? ts : at(x, y - 2);
			ts->NE = y == 0 ? ts : at(x == w - 1 ? 0 : x + 1, y - 1);
			ts->SE = y + 1 == h ? ts : at(x == w - 1 ? 0 : x + 1, y + 1);
			ts->S = y + 2 >= h ? ts : at(x, y + 2);
			ts->SW = y + 1 == h ? ts : at(x == 0 ? w - 1 : x - 1, y + 1);
			if (cancel && cancel->load(std::memory_order_relaxed)) {
				return;
			}
		}
	}
}

TileState* MapState::GetTileState(const size_t x, const size_t y) {
	return const_cast<TileState*>(static_cast<const MapState*>(this)->GetTileState(x, y));
}

const TileState* MapState::GetTileState(const size_t x, const size_t y) const {
	// Both coordinates are checked: past the width another row's record
	// would answer.
	const size_t index = y * dimensions.x + x / 2;
	if (x >= dimensions.x || y >= dimensions.y || index >= tile_states.size()) {
		throw std::out_of_range(
			"tile state out of range ( " + std::to_string(x) + "x" + std::to_string(y) + " outside " +
			std::to_string(dimensions.x) + "x" + std::to_string(dimensions.y) + " )");
	}
	return &tile_states[index];
}

size_t MapState::GetMoistureCellSize() {
	const auto& size = map_constants.cell_size;
	return static_cast<size_t>(size.x) * size.y * 4;
}

size_t MapState::GetMoistureBitmapsSize() const {
	return (dimensions.x + 1) / 2 * static_cast<size_t>(dimensions.y) * GetMoistureCellSize();
}

void MapState::free_t::operator()(unsigned char* block) const {
	platform::FreePages(block, size);
}

unsigned char* MapState::GetMoistureBitmaps() {
	if (!m_moisture_bitmaps) {
		const size_t bytes = GetMoistureBitmapsSize();
		m_moisture_bitmaps = std::unique_ptr<unsigned char, free_t>(
			static_cast<unsigned char*>(platform::AllocatePages(bytes)), free_t{ bytes });
		// Every byte is written once, row of tiles by row, by the first
		// passes: large pages and pages provided ahead of them cost no
		// memory here and take fresh writes from 43 to 17 ms on the largest
		// planet (bench/PagesBench). A few large pages gain less than the
		// thread costs.
		constexpr size_t kWorthIt = 8u << 20;
		if (bytes >= kWorthIt) {
			platform::AdviseLargePages(m_moisture_bitmaps.get(), bytes);
			std::vector<platform::PagePrefaulter::block_t> rows;
			const size_t row = bytes / dimensions.y;
			for (size_t y = 0; y < dimensions.y; y++) {
				rows.push_back({ m_moisture_bitmaps.get() + y * row, row });
			}
			m_moisture_prefaulter = std::make_unique<platform::PagePrefaulter>(std::move(rows));
		}
	}
	return m_moisture_bitmaps.get();
}

void MapState::FreeMoistureCells() {
	m_moisture_prefaulter.reset();
	for (TileState& ts : tile_states) {
		delete ts.moisture_texture;
		ts.moisture_texture = nullptr;
	}
	m_moisture_bitmaps.reset();
	m_freed_pass_textures = true;
}

void MapState::FreeRiverTextures() {
	for (TileState& ts : tile_states) {
		delete ts.river_texture;
		ts.river_texture = nullptr;
	}
	m_freed_pass_textures = true;
}

unsigned char* MapState::GetMoistureBitmap(const TileState* ts) {
	const size_t w = dimensions.x;
	// Records of a row past its tiles stay unused, and get no cell.
	const size_t row_cells = (w + 1) / 2;
	const size_t index = static_cast<size_t>(ts - tile_states.data());
	if (ts < tile_states.data() || index >= tile_states.size() || index % w >= row_cells) {
		throw std::out_of_range("tile state is not a record of this map state");
	}
	return GetMoistureBitmaps() + ((index / w) * row_cells + index % w) * GetMoistureCellSize();
}

types::Buffer MapState::Serialize() const {
	types::Buffer buffer;
	buffer.WriteBool(first_run);
	buffer.WriteVec2f(origin);
	buffer.WriteVec2u(dimensions);
	buffer.WriteVec2f(texture_scale);
	const size_t w = dimensions.x;
	for (size_t y = 0; y < dimensions.y; y++) {
		for (size_t x = y & 1; x < w; x += 2) {
			buffer.WriteString(GetTileState(x, y)->Serialize().ToString());
		}
	}
	return buffer;
}

void MapState::Unserialize(types::Buffer& buffer) {
	const bool new_first_run = buffer.ReadBool();
	const types::Vec2<float> new_origin = buffer.ReadVec2f();
	const types::Vec2<unsigned int> new_dimensions = buffer.ReadVec2u();
	const types::Vec2<float> new_texture_scale = buffer.ReadVec2f();
	const uint32_t w = new_dimensions.x;
	const uint32_t h = new_dimensions.y;
	const std::string size = "( " + std::to_string(w) + " x " + std::to_string(h) + " )";
	if (w % 2 != 0 || w > tile::Tiles::kMaxWidth || h > tile::Tiles::kMaxHeight ||
		static_cast<uint64_t>(w) * h > tile::Tiles::kMaxRecords) {
		throw std::runtime_error("invalid map state size " + size);
	}
	const uint64_t count = static_cast<uint64_t>(w / 2) * h;
	if (count > buffer.GetRemaining() / kMinTileStateSize) {
		throw std::runtime_error("map state too short for its size " + size);
	}
	first_run = new_first_run;
	origin = new_origin;
	dimensions = new_dimensions;
	texture_scale = new_texture_scale;
	const std::atomic<bool> never(false);
	LinkTileStates(&never);
	for (size_t y = 0; y < h; y++) {
		for (size_t x = y & 1; x < w; x += 2) {
			GetTileState(x, y)->Unserialize(types::Buffer(buffer.ReadString()));
		}
	}
	deferred_copies.clear();
}

}  // namespace map
}  // namespace backend
}  // namespace game
