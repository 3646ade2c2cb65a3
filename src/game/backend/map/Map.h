#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "osk/GCWrappable.h"
#include "types/Serializable.h"
#include "types/Vec2.h"
#include "types/Vec3.h"

namespace types {
namespace texture {
class Texture;
}
namespace mesh {
class Render;
class Data;
}  // namespace mesh
}  // namespace types
namespace util {
class Perlin;
namespace random {
class Random;
}
}  // namespace util

namespace game {
namespace backend {

class Game;

namespace settings {
class MapSettings;
}

namespace map {

class MapState;

namespace tile {
class Tile;
class Tiles;
class TileState;
}  // namespace tile
namespace module {
class Module;
}

// Result codes of the map's long operations.
enum map_result_t : uint8_t {
	MR_OK = 0,
	MR_UNKNOWN_ERROR = 1,
	MR_CANCELED = 2,
	MR_INVALID_FILE_FORMAT = 3,
};

// Tables of texture variants: which source cell of a texture family fits a
// tile, from which of its neighbours match it.
enum tile_texture_variants_t : uint8_t {
	TV_NONE = 0,
	// 15 entries, corners counted where both adjacent edges match.
	TV_FULL = 1,
	// 16 entries, the edges only.
	TV_EDGES = 2,
};

// When a neighbour counts as matching the tile in a variant lookup.
enum tile_grouping_criteria_t : uint8_t {
	TG_MOISTURE = 0,
	TG_FEATURE = 1,
	TG_TERRAFORMING = 2,
};

// The result of a variant lookup: the rotation in quarter turns, the entry
// of the table, and the mode bits of the texture copy.
struct tile_texture_info_t {
	uint8_t rotate = 0;
	uint8_t texture_variant = 0;
	uint32_t texture_flags = 0;
};

// A picture of ter1.pcx that sprites on the map share.
struct sprite_actor_t {
	std::string name;
	types::Vec2<unsigned int> tex_coords = {};
	float z_index = 0.0f;

	types::Buffer Serialize() const;
	static sprite_actor_t Unserialize(types::Buffer& buffer);
};

// One placed picture: its actor's key and where it stands.
struct sprite_instance_t {
	std::string actor;
	types::Vec3 position = {};
};

// The world of one game. It owns the tile grid and, once initialised, the
// render state that the passes build from it: the map state with its tile
// states, the terrain texture and the two terrain meshes, and the sprite
// tables. The game core creates it, gives it tiles (generated, from a map
// file or from a host's snapshot), initialises it and hands the render data
// to the frontend. Built, processed and destroyed on the game thread; the
// frontend reads the tiles and tile states after the hand-over.
//
// Long work (generation, initialisation) polls the cancel flag it is given
// and shows progress through the game's loader text.
class Map : public types::Serializable, public osk::GCWrappable {
	TORVIN_CLASS(types::Serializable, "Map")

public:
	typedef std::atomic<bool> cancel_t;
	typedef std::unordered_map<std::string, sprite_actor_t> sprite_actors_t;
	typedef std::unordered_map<uint64_t, sprite_instance_t> sprite_instances_t;
	// Instance id -> actor key.
	typedef std::unordered_map<uint64_t, std::string> sprite_instance_actors_t;
	typedef std::vector<std::vector<module::Module*>> module_groups_t;
	// Neighbour pattern -> matching entries, highest index first.
	typedef std::unordered_map<uint8_t, std::vector<uint8_t>> texture_variant_lists_t;
	// (pattern, mask) pairs.
	typedef std::vector<std::pair<uint8_t, uint8_t>> texture_variant_entries_t;

	// The class of the script object.
	static const std::string CLASS_NAME;

	explicit Map(Game* game);
	Map(const Map&) = delete;
	Map& operator=(const Map&) = delete;
	// The terrain texture and meshes are not freed here: whoever takes them
	// with the map data owns them (see Release).
	~Map() override;

	// Generates the tiles from the settings, which the quick-start options
	// of the configuration override first. The map must have no tiles yet.
	// MR_CANCELED drops the partly generated tiles; generator failures are
	// std::runtime_error.
	map_result_t Generate(settings::MapSettings& settings, const cancel_t& cancel);

	// Validates the tiles, builds a new map state, the terrain texture and
	// meshes, and runs the passes over every tile. MR_CANCELED leaves what
	// was built so far. The tiles' moisture and river textures are freed
	// once the passes have read them, unless the map keeps its full form.
	map_result_t Initialize(const cancel_t& cancel);
	// Keeps what the full form holds beyond the render data (the moisture
	// and river textures of every tile state) through the next Initialize:
	// without it Serialize refuses an initialised map.
	void KeepFullForm() { m_keeps_full_form = true; }

	// "Unknown error" for every code without a text of its own.
	static const std::string& GetErrorString(map_result_t code);

	// The map file: the tile grid's buffer alone.
	map_result_t SaveToFile(const std::string& path) const;
	// Keeps the current tiles when the file cannot be read at all, and drops
	// them when it reads but is no map file.
	map_result_t LoadFromFile(const std::string& path);
	// Appends one String item holding the tile grid's buffer.
	void SerializeTiles(types::Buffer* buffer) const;
	// Replaces the tiles by those the buffer holds, from its read position
	// on (the caller's buffer is not advanced). A malformed buffer leaves the
	// map without tiles.
	map_result_t UnserializeTiles(types::Buffer* buffer);

	// The full state of a processed map: tiles, map state, meshes, terrain
	// texture and sprite tables.
	types::Buffer Serialize() const override;
	void Unserialize(types::Buffer& buffer) override;

	// Tiles and their render states; std::out_of_range outside the grid or
	// before there is one.
	tile::Tile* GetTile(size_t x, size_t y) const;
	tile::TileState* GetTileState(size_t x, size_t y) const;
	tile::TileState* GetTileState(const tile::Tile* tile) const;

	MapState* GetMapState() const { return m_map_state; }
	tile::Tiles* GetTiles() const { return m_tiles; }
	Game* GetGame() const { return m_game; }
	// 0 while there are no tiles.
	uint32_t GetWidth() const;
	uint32_t GetHeight() const;
	util::random::Random* GetRandom() const;

	types::texture::Texture* GetTerrainTexture() const { return m_terrain_texture; }
	types::mesh::Render* GetTerrainMesh() const { return m_terrain_mesh; }
	types::mesh::Data* GetTerrainDataMesh() const { return m_terrain_data_mesh; }
	// Forgets the terrain texture and meshes without freeing them, once the
	// game core has handed them out (or freed them itself).
	void ReleaseTerrainObjects();

	// Terrain sprites. Every actor is known by its key, "Terrain_" + name +
	// " " + cell + " " + sprite cell size (cells as Vec2::ToString gives
	// them), which the frontend forms the same way. The first registration
	// of a key keeps its values; actors are never removed.
	std::string GetTerrainSpriteActor(const std::string& name, const types::Vec2<unsigned int>& cell, float z_index);
	// Places an instance of the actor under the next id, which is returned;
	// ids are never given twice over the life of the map.
	uint64_t AddSpriteInstance(const std::string& key, const types::Vec3& position);
	// Queues the instance for removal; the tables keep it.
	void RemoveSpriteInstance(const std::string& key, uint64_t id);

	const sprite_actors_t& GetSpriteActors() const { return m_sprite_actors; }
	const sprite_instances_t& GetSpriteInstances() const { return m_sprite_instances; }
	uint64_t GetNextSpriteInstanceId() const { return m_next_sprite_instance_id; }
	// What changed for the frontend: actors used, instances placed and
	// instances given up since the map was created or read.
	const sprite_actors_t& GetSpriteActorsToAdd() const { return m_sprite_actors_to_add; }
	const sprite_instances_t& GetSpriteInstancesToAdd() const { return m_sprite_instances_to_add; }
	const sprite_instance_actors_t& GetSpriteInstancesToRemove() const { return m_sprite_instances_to_remove; }

	// The pass lists; the map owns the passes in them.
	module_groups_t& GetMainModules() { return m_main_modules; }
	module_groups_t& GetPostModules() { return m_post_modules; }

	// The neighbour-pattern lists of a table; std::out_of_range for a table
	// that was never registered.
	const texture_variant_lists_t& GetTextureVariants(tile_texture_variants_t key) const;
	// Picks a variant and rotation that fit the tile's neighbours; two random
	// draws. std::runtime_error for unknown criteria or when nothing fits.
	tile_texture_info_t GetTileTextureInfo(
		tile_texture_variants_t table, const tile::Tile* tile, tile_grouping_criteria_t criteria,
		uint16_t mask = 0) const;

	// Texture services of the passes. A layer cell is the 56 x 56 block of
	// the current tile state (or the given one) in that layer's strip of the
	// terrain texture; every copy is one Texture::AddFrom with the game's
	// random generator.
	void ClearTexture();
	void CopyTextureFromPcx(uint32_t layer, const types::Vec2<unsigned int>& source, uint32_t flags,
		uint8_t rotate = 0, float alpha = 1.0f, util::Perlin* perlin = nullptr);
	void CopyTextureFromTerrain(uint32_t from_layer, uint64_t x, uint64_t y, uint32_t to_layer, uint32_t flags,
		uint8_t rotate = 0, float alpha = 1.0f, util::Perlin* perlin = nullptr);
	void CopyTextureBetweenLayers(uint32_t from_layer, uint32_t to_layer, uint32_t flags, uint8_t rotate = 0,
		float alpha = 1.0f, util::Perlin* perlin = nullptr);
	// As CopyTextureFromTerrain, carried out after the main passes.
	void CopyTextureDeferred(uint32_t from_layer, uint64_t x, uint64_t y, uint32_t to_layer, uint32_t flags,
		uint8_t rotate = 0, float alpha = 1.0f, util::Perlin* perlin = nullptr);
	void CopyPcxToTexture(types::texture::Texture* target, const types::Vec2<unsigned int>& source, uint32_t flags,
		uint8_t rotate = 0, float alpha = 1.0f);
	void CopyTerrainToTexture(types::texture::Texture* target, uint32_t layer, uint64_t x, uint64_t y,
		uint32_t flags, uint8_t rotate = 0, float alpha = 1.0f);
	void CopyTextureToTile(uint32_t layer, tile::TileState* ts, const types::texture::Texture* source,
		uint32_t flags, uint8_t rotate = 0, float alpha = 1.0f);
	void CopyTextureToCurrentTile(uint32_t layer, const types::texture::Texture* source, uint32_t flags,
		uint8_t rotate = 0, float alpha = 1.0f);

	tile::Tile* GetCurrentTile() const { return m_current_tile; }
	tile::TileState* GetCurrentTileState() const { return m_current_tile_state; }

	// An object of class "Map" with the event methods "on", "off" and
	// "trigger"; a new one on every call.
	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;
	// Null when the object wraps nothing; callers pass map objects only.
	static Map* Unwrap(osk::Value* value);
	// The map's handlers and custom values, then those of every tile.
	void GetReachableObjects(gc::Reachable& reachable) override;

private:
	// Reached by the script methods, cleared when the map goes.
	const std::shared_ptr<osk::Wrappable*> m_self = std::make_shared<osk::Wrappable*>(this);

	struct terrain_objects_t {
		std::unique_ptr<types::texture::Texture> texture;
		std::unique_ptr<types::mesh::Render> mesh;
		std::unique_ptr<types::mesh::Data> data_mesh;
	};
	// The terrain texture and meshes at their final sizes for a grid.
	static terrain_objects_t MakeTerrainObjects(uint32_t w, uint32_t h);

	void SetTextureVariants(tile_texture_variants_t key, const texture_variant_entries_t& entries);
	void CreateTerrainObjects();
	map_result_t ProcessTiles(const std::vector<tile::Tile*>& tiles, const cancel_t& cancel);
	// False when cancelled.
	bool RunModules(const module_groups_t& modules, const std::vector<tile::Tile*>& tiles, const cancel_t& cancel);
	void FixNormals(const std::vector<tile::Tile*>& tiles, const cancel_t& cancel);
	void SetLoaderText(const std::string& text) const;
	// The top-left pixel of a tile state's cell in a layer strip.
	uint64_t CellX(const tile::TileState* ts) const;
	uint64_t CellY(const tile::TileState* ts, uint32_t layer) const;
	// Throws when the pass services are used without the images they copy
	// from or the texture they draw into.
	const types::texture::Texture* Pcx() const;
	types::texture::Texture* Terrain() const;
	tile::TileState* Current() const;

	types::mesh::Render* m_terrain_mesh = nullptr;
	types::mesh::Data* m_terrain_data_mesh = nullptr;
	types::texture::Texture* m_texture_pcx = nullptr;
	types::texture::Texture* m_ter1_pcx = nullptr;
	types::texture::Texture* m_terrain_texture = nullptr;

	sprite_actors_t m_sprite_actors;
	sprite_instances_t m_sprite_instances;
	uint64_t m_next_sprite_instance_id = 1;
	sprite_actors_t m_sprite_actors_to_add;
	sprite_instance_actors_t m_sprite_instances_to_remove;
	sprite_instances_t m_sprite_instances_to_add;

	bool m_keeps_full_form = false;
	const int32_t m_iterate_period = 64;
	Game* const m_game;
	tile::Tiles* m_tiles = nullptr;
	MapState* m_map_state = nullptr;
	module_groups_t m_main_modules;
	module_groups_t m_post_modules;
	std::unordered_map<uint8_t, texture_variant_lists_t> m_texture_variants;
	tile::TileState* m_current_tile_state = nullptr;
	tile::Tile* m_current_tile = nullptr;
};

}  // namespace map
}  // namespace backend
}  // namespace game
