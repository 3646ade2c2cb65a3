#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/Class.h"
#include "game/backend/map/tile/Records.h"
#include "game/backend/map/tile/TileState.h"
#include "types/Vec2.h"

namespace types {
class Buffer;
namespace texture {
class Texture;
}
}  // namespace types
namespace util {
class Perlin;
}
namespace platform {
class PagePrefaulter;
}

namespace game {
namespace backend {
namespace map {

// The render state of a whole map: one tile state per grid record (tile
// (x, y) at y * width + x / 2, like the tiles) and the few values every pass
// shares. The map builds it when it processes its tiles and the passes fill
// it on the game thread; the frontend reads the tile states afterwards.
class MapState : public common::Class {
	TORVIN_CLASS(common::Class, "MapState")

public:
	// A copy within the terrain texture that a pass queues and the map
	// carries out after the main passes, once every tile has drawn its own
	// cells.
	struct copy_from_after_t {
		uint32_t mode = 0;
		uint64_t x1 = 0;
		uint64_t y1 = 0;
		uint64_t x2 = 0;
		uint64_t y2 = 0;
		uint64_t dest_x = 0;
		uint64_t dest_y = 0;
		uint8_t rotate = 0;
		float alpha = 1.0f;
		// Owned by the pass that queued the copy.
		util::Perlin* perlin = nullptr;
	};

	MapState();
	MapState(const MapState&) = delete;
	MapState& operator=(const MapState&) = delete;
	~MapState() override;

	// True while the map runs its passes for the first time.
	bool first_run = false;
	// Added to every tile's half-tile position, so the map is centred on 0.
	types::Vec2<float> origin = {};
	// Width and height of the tile grid.
	types::Vec2<unsigned int> dimensions = {};
	// From terrain-texture pixels to texture coordinates.
	types::Vec2<float> texture_scale = {};
	std::vector<copy_from_after_t> deferred_copies = {};
	// Neither is owned.
	types::texture::Texture* terrain_texture = nullptr;
	types::texture::Texture* ter1_texture = nullptr;
	// Only the records of tiles are made: the slots of a row past its tiles
	// cost nothing.
	tile::Records<tile::TileState> tile_states;

	// Makes width x height slots with a default record for every tile and
	// links each to its neighbours as the grid links tiles. Returns after the
	// current record when the flag is found raised.
	void LinkTileStates(const std::atomic<bool>* cancel);

	// std::out_of_range outside the grid.
	tile::TileState* GetTileState(size_t x, size_t y);
	const tile::TileState* GetTileState(size_t x, size_t y) const;
	tile::Records<tile::TileState>& GetTileStates() { return tile_states; }

	// The moisture cells of all records, one block for the whole grid,
	// zeroed when made here where it is missing: thousands of cells
	// allocated one by one would each have their pages faulted in. It lives
	// until the records are linked anew or the state goes. Cells follow the
	// records' order, (width + 1) / 2 to a row, each as many bytes as
	// GetMoistureCellSize.
	unsigned char* GetMoistureBitmaps();
	size_t GetMoistureBitmapsSize() const;
	static size_t GetMoistureCellSize();
	// The record's cell in that block; std::out_of_range for a record of
	// another state or past its row's tiles.
	unsigned char* GetMoistureBitmap(const tile::TileState* ts);
	// Free the tile states' moisture textures with their block, and their
	// river textures, which nothing reads once the passes that draw from
	// them have run; the passes make them again when they run again.
	void FreeMoistureCells();
	void FreeRiverTextures();
	// Whether either was freed since the records were linked.
	bool HasFreedPassTextures() const { return m_freed_pass_textures; }

	// Every tile's record, in grid order; the queued copies and the texture
	// pointers are not written.
	types::Buffer Serialize() const;
	// The stored size is checked against the grid's limits and the bytes
	// that remain before anything is allocated. A refusal leaves what was
	// read so far; the map drops such a state.
	void Unserialize(types::Buffer& buffer);

private:
	// Pages of the system's: the block goes back whole once freed.
	struct free_t {
		free_t() noexcept {}
		explicit free_t(size_t bytes) noexcept
			: size(bytes) {}
		void operator()(unsigned char* block) const;
		size_t size = 0;
	};
	std::unique_ptr<unsigned char, free_t> m_moisture_bitmaps;
	// Stopped before the block goes.
	std::unique_ptr<platform::PagePrefaulter> m_moisture_prefaulter;
	bool m_freed_pass_textures = false;
};

}  // namespace map
}  // namespace backend
}  // namespace game
