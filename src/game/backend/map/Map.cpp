/*
 * Creates a map's tile grid, by generation or from a buffer, and turns it into a terrain texture,
 * a render mesh, a data mesh and sprites. A grid comes from Generate, LoadFromFile or
 * UnserializeTiles and must exist before Initialize, which sizes the render state and terrain
 * objects, runs the passes tile by tile and smooths the normals. The passes call back into the
 * copy methods, which draw at the tile that RunModules has marked as current. Serialize and
 * Unserialize carry a processed map whole, while the file methods carry the grid alone. Long steps
 * poll a cancel flag and report a cancelled run through their result.
 */
#include "game/backend/map/Map.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "config/Config.h"
#include "engine/Engine.h"
#include "game/backend/Game.h"
#include "game/backend/ManagerMethods.h"
#include "game/backend/Random.h"
#include "game/backend/State.h"
#include "game/backend/map/Consts.h"
#include "game/backend/map/MapState.h"
#include "game/backend/map/generator/SimplePerlin.h"
#include "game/backend/map/module/CalculateCoords.h"
#include "game/backend/map/module/Coastlines.h"
#include "game/backend/map/module/Finalize.h"
#include "game/backend/map/module/LandMoisture.h"
#include "game/backend/map/module/LandSurface.h"
#include "game/backend/map/module/LandSurfacePP.h"
#include "game/backend/map/module/Prepare.h"
#include "game/backend/map/module/Sprites.h"
#include "game/backend/map/module/WaterSurface.h"
#include "game/backend/map/module/WaterSurfacePP.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileState.h"
#include "game/backend/map/tile/Tiles.h"
#include "game/backend/settings/MapSettings.h"
#include "loader/texture/TextureLoader.h"
#include "osk/Bindings.h"
#include "osk/callable/Native.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "types/Buffer.h"
#include "types/mesh/Data.h"
#include "types/mesh/Render.h"
#include "types/texture/CellTexture.h"
#include "types/texture/Texture.h"
#include "util/FS.h"
#include "util/random/Random.h"

namespace game {
namespace backend {
namespace map {

using tile::Tile;
using tile::Tiles;
using tile::TileState;

const std::string Map::CLASS_NAME = "Map";

namespace {

// The legacy images the passes draw from.
constexpr ::resource::resource_id_t kTexturePcx = 9;
constexpr ::resource::resource_id_t kTer1Pcx = 10;

// The least a sprite actor (two Strings around a record of three items) and
// an instance (String, Vec3, Int) take in the full form.
constexpr uint64_t kMinActorSize = 2 * types::Buffer::kItemOverhead;
// Twelve bytes are the vector's payload and eight the integer's; the string may be empty, so it
// counts with its overhead alone. Unserialize divides the remaining bytes by this, so a count the
// buffer cannot hold is refused before the loop starts.
constexpr uint64_t kMinInstanceSize = 3 * types::Buffer::kItemOverhead + 12 + 8;

// The grid's reader recomputes every centre from its corners and leaves the
// grid unvalidated, as a map file needs. A full form holds a processed map,
// whose centres the passes may have moved and whose grid was validated: both
// come back as they were written. The reader has checked the items already.
void KeepProcessedTiles(Tiles& tiles, const std::string& bytes) {
	// This second reading must follow the grid's written layout step by step: two integers, one
	// string per tile in the order of GetTilePointers, then the validated flag. Each tile's string
	// starts with two integers that are skipped, and the third is the centre elevation. A change
	// to that layout has to be repeated here.
	types::Buffer buffer(bytes);
	buffer.ReadInt();
	buffer.ReadInt();
	for (Tile* tile : tiles.GetTilePointers(nullptr)) {
		types::Buffer item(buffer.ReadString());
		item.ReadInt();
		item.ReadInt();
		*tile->elevation.center = item.ReadInt();
	}
	if (buffer.ReadBool()) {
		tiles.Validate(nullptr);
	}
}

// Deletes the items and then empties the outer list, so no pointer to a deleted pass stays behind.
template <typename T>
void DeleteGroups(std::vector<std::vector<T*>>& groups) {
	for (auto& group : groups) {
		for (T* item : group) {
			delete item;
		}
	}
	groups.clear();
}

}  // namespace

// The fields are written in the order in which Unserialize reads them. The actor's key is not part
// of this record; Map::Serialize writes it as a separate string after it.
types::Buffer sprite_actor_t::Serialize() const {
	types::Buffer buffer;
	buffer.WriteString(name);
	buffer.WriteVec2u(tex_coords);
	buffer.WriteFloat(z_index);
	return buffer;
}

sprite_actor_t sprite_actor_t::Unserialize(types::Buffer& buffer) {
	sprite_actor_t actor;
	actor.name = buffer.ReadString();
	actor.tex_coords = buffer.ReadVec2u();
	actor.z_index = buffer.ReadFloat();
	return actor;
}

Map::Map(Game* game)
	: osk::GCWrappable(nullptr)
	, m_game(game) {
	// An entry's place in the list is its variant number, so the order must not change. Each entry
	// is a pattern and a mask of the neighbour bits that count: { 0x08, 0xaa } wants bit 3 set and
	// bits 1, 5 and 7 clear, and ignores the even bits. The last entry, number 14, wants all eight
	// bits.
	SetTextureVariants(TV_FULL, {
		{ 0x00, 0xaa }, { 0x08, 0xaa }, { 0x28, 0xba }, { 0x38, 0xba }, { 0x88, 0xaa },
		{ 0xa8, 0xfa }, { 0xb8, 0xfa }, { 0xe8, 0xfa }, { 0xf8, 0xfa }, { 0xaa, 0xff },
		{ 0xae, 0xff }, { 0xbe, 0xff }, { 0xee, 0xff }, { 0xfe, 0xff }, { 0xff, 0xff },
	});
	// With the mask 0xaa throughout, the sixteen patterns are the sixteen combinations of bits 1,
	// 3, 5 and 7. Each neighbour pattern therefore matches exactly one entry, and a lookup in this
	// table cannot come back empty.
	SetTextureVariants(TV_EDGES, {
		{ 0x00, 0xaa }, { 0x20, 0xaa }, { 0x80, 0xaa }, { 0xa0, 0xaa }, { 0x02, 0xaa }, { 0x22, 0xaa },
		{ 0x82, 0xaa }, { 0xa2, 0xaa }, { 0x08, 0xaa }, { 0x28, 0xaa }, { 0x88, 0xaa }, { 0xa8, 0xaa },
		{ 0x0a, 0xaa }, { 0x2a, 0xaa }, { 0x8a, 0xaa }, { 0xaa, 0xaa },
	});

	// Without a texture loader (a map that is only read and written) the
	// passes refuse to draw.
	loader::texture::TextureLoader* loader = g_engine ? g_engine->GetTextureLoader() : nullptr;
	if (loader) {
		m_texture_pcx = loader->GetTexture(kTexturePcx, 0);
		m_ter1_pcx = loader->GetTexture(kTer1Pcx, 0);
	}

	// Groups run one after another over all tiles. The coastline passes
	// draw one random value each as they are built, Coastlines1 first.
	m_main_modules = {
		{ new module::Prepare(this) },
		{ new module::LandMoisture(this) },
		{ new module::LandSurface(this), new module::WaterSurface(this), new module::CalculateCoords(this),
			new module::Coastlines1(this) },
		{ new module::Coastlines2(this) },
		{ new module::Finalize(this) },
	};
	// These run after the main passes and the deferred copies. LandSurfacePP has a group of its
	// own, so it has visited the whole tile list before WaterSurfacePP or Sprites sees its first
	// tile.
	m_post_modules = {
		{ new module::LandSurfacePP(this) },
		{ new module::WaterSurfacePP(this), new module::Sprites(this) },
	};
}

// Clearing the shared cell comes first: script methods hold the cell rather than the map, so from
// here on they find null instead of an object that is being taken apart.
Map::~Map() {
	*m_self = nullptr;
	delete m_tiles;
	DeleteGroups(m_main_modules);
	DeleteGroups(m_post_modules);
	delete m_map_state;
}

// The game's services. A map without a game (one that is only read and
// written) shows no loader text and has no random generator.

util::random::Random* Map::GetRandom() const {
	// The copy methods ask for the generator on each call, so drawing on a map without a game ends
	// in this exception instead of passing a null generator on to the texture.
	if (!m_game) {
		throw std::runtime_error("map has no game");
	}
	return m_game->GetRandom();
}

void Map::SetLoaderText(const std::string& text) const {
	if (m_game) {
		m_game->SetLoaderText(text);
	}
}

// Replaces the grid with a generated one; the render state is left alone, so Initialize has to
// follow. The quickstart options are written into the caller's settings, which then show the
// values really used. The generator is fetched first and the size checked before the old grid
// goes, so a missing game or a refused size leaves the old tiles in place, while a cancelled run
// leaves the map without any.
map_result_t Map::Generate(settings::MapSettings& settings, const cancel_t& cancel) {
	util::random::Random* random = GetRandom();

	const config::Config* config = g_engine ? g_engine->GetConfig() : nullptr;
	if (config && config->HasLaunchFlag(config::Config::LF_QUICKSTART)) {
		if (config->HasLaunchFlag(config::Config::LF_QUICKSTART_MAP_SIZE)) {
			const auto& size = config->GetQuickstartMapSize();
			settings.size_x = static_cast<long long>(size.width);
			settings.size_y = static_cast<long long>(size.height);
		}
		// In this order, each drawn only when its option is not given.
		const auto pick = [config, random](config::Config::launch_flag_t flag, float value) {
			// An option that is given uses up no random number, so the later draws shift: with the
			// ocean option alone, the first draw goes to the erosive forces. The option's getter
			// is evaluated even without its flag, and its value is then dropped.
			return config->HasLaunchFlag(flag) ? value : random->GetFloat(0.2f, 0.8f);
		};
		settings.ocean_coverage =
			pick(config::Config::LF_QUICKSTART_MAP_OCEAN, config->GetQuickstartMapOcean());
		settings.erosive_forces =
			pick(config::Config::LF_QUICKSTART_MAP_EROSIVE, config->GetQuickstartMapErosive());
		settings.native_lifeforms =
			pick(config::Config::LF_QUICKSTART_MAP_LIFEFORMS, config->GetQuickstartMapLifeforms());
		settings.cloud_cover = pick(config::Config::LF_QUICKSTART_MAP_CLOUDS, config->GetQuickstartMapClouds());
	}

	types::Serializable::Log(
		"Generating map of size " + std::to_string(settings.size_x) + "x" + std::to_string(settings.size_y));

	// Sizes outside the grid's range are refused here, before the grid
	// would take them modulo 2^32.
	if (settings.size_x < 0 || settings.size_y < 0 || settings.size_x > UINT32_MAX ||
		settings.size_y > UINT32_MAX) {
		throw std::runtime_error(
			"invalid map size ( " + std::to_string(settings.size_x) + " x " + std::to_string(settings.size_y) +
			" )");
	}
	// The pointer is cleared between the delete and the new. If building the grid throws, it stays
	// null instead of pointing at freed memory that the destructor would delete again.
	delete m_tiles;
	m_tiles = nullptr;
	m_tiles = new Tiles(
		this, static_cast<uint32_t>(settings.size_x), static_cast<uint32_t>(settings.size_y), m_game);

	{
		generator::SimplePerlin generator(*random, [this](const std::string& text) { SetLoaderText(text); });
		generator.Generate(m_tiles, &settings, &cancel);
	}

	// The generator may have stopped halfway, so the partly filled grid is dropped. Initialize
	// then refuses to run until there are tiles again.
	if (cancel.load()) {
		types::Serializable::Log("Map generation canceled");
		delete m_tiles;
		m_tiles = nullptr;
		return MR_CANCELED;
	}
	return MR_OK;
}

// Goes from a bare grid to a drawn map: validate, build the state, create the texture and meshes,
// run the passes, finalize the meshes, fix the normals. The flag is polled between the steps, and
// a cancelled run keeps what it has built so far. Calling this again starts over with a new state
// and new terrain objects.
map_result_t Map::Initialize(const cancel_t& cancel) {
	if (!m_tiles) {
		throw std::runtime_error("map has no tiles to initialize");
	}
	m_tiles->Validate(&cancel);
	if (cancel.load()) {
		return MR_CANCELED;
	}
	types::Serializable::Log("Initializing map");

	const auto& mc = map_constants;
	delete m_map_state;
	m_map_state = nullptr;
	m_map_state = new MapState();
	const uint32_t w = m_tiles->GetWidth();
	const uint32_t h = m_tiles->GetHeight();
	m_map_state->dimensions = { w, h };
	// Shifts the terrain so that it lies around the scene's origin. With tiles of size 1, a grid
	// of 80 x 40 gives -(81 * 0.25 - 0.5) = -19.75 and -(41 * 0.25 - 0.5) = -9.75.
	m_map_state->origin = {
		-((w + 1) * mc.tile_size.x * 0.25f - mc.half_tile_size.x),
		-((h + 1) * mc.tile_size.y * 0.25f - mc.half_tile_size.y),
	};
	// The size of one texture pixel in texture coordinates, so it must agree with the texture size
	// in MakeTerrainObjects. For 80 x 40 tiles the width is 81 * 56 = 4536 pixels, giving 1 /
	// 4536. The factor 0.25 stands for the four layer strips on top of each other: 40 * 56 * 4 =
	// 8960, giving 1 / 8960. A height of zero is kept away from the division.
	m_map_state->texture_scale = {
		1.0f / mc.cell_size.x / (w + 1),
		h ? 1.0f / mc.cell_size.y / h * 0.25f : 0.0f,
	};
	m_map_state->LinkTileStates(&cancel);
	if (cancel.load()) {
		return MR_CANCELED;
	}

	CreateTerrainObjects();
	if (cancel.load()) {
		return MR_CANCELED;
	}

	m_map_state->first_run = true;
	const std::vector<Tile*> tiles = m_tiles->GetTilePointers(&cancel);
	if (cancel.load()) {
		return MR_CANCELED;
	}

	if (ProcessTiles(tiles, cancel) != MR_OK || cancel.load()) {
		return MR_CANCELED;
	}

	m_terrain_mesh->Finalize();
	if (cancel.load()) {
		return MR_CANCELED;
	}
	m_terrain_data_mesh->Finalize();
	if (cancel.load()) {
		return MR_CANCELED;
	}

	FixNormals(tiles, cancel);
	if (cancel.load()) {
		return MR_CANCELED;
	}

	// Reached only when the whole run succeeded. With the current tile cleared, a copy method
	// called outside a pass throws in Current instead of drawing over the last tile processed.
	m_map_state->first_run = false;
	m_current_tile = nullptr;
	m_current_tile_state = nullptr;
	return MR_OK;
}

// Initialize and Unserialize both get their objects here, so a restored map is read into objects
// of the same sizes as a freshly drawn one. They come back in owning pointers: if a later step
// throws, they are freed and the map's own objects are untouched.
Map::terrain_objects_t Map::MakeTerrainObjects(const uint32_t w, const uint32_t h) {
	const auto& mc = map_constants;
	terrain_objects_t objects;
	// Every pass draws whole cells, and fewer than a third of them are ever
	// drawn: the diamond grid leaves half of each strip empty, and the water
	// strips matter where there is water.
	if (mc.cell_size.x != mc.cell_size.y) {
		// The cell texture is told a single side length, so it could not describe cells whose
		// width and height differ.
		throw std::logic_error("terrain cells are square");
	}
	objects.texture = std::make_unique<types::texture::CellTexture>("TerrainTexture",
		static_cast<uint64_t>(w + 1) * mc.cell_size.x, static_cast<uint64_t>(h) * mc.cell_size.y * tile::LAYER_MAX,
		mc.cell_size.x, 0);
	// Four layers of five vertices and four triangles for each of the
	// w / 2 x h tiles, and the first column once more at the wrap seam: the
	// tiles of the even rows, which for an odd height is one more than half.
	// The grid's limits keep these within 32 bits.
	const uint32_t tiles = (w >> 1) * h;
	const uint32_t first_column = w ? (h + 1) >> 1 : 0;
	// For a grid of 8 x 5 there are 4 * 5 = 20 tiles and 3 in the first column. That makes 20 * 20
	// + 3 * 5 = 415 vertices and 20 * 16 + 3 * 4 = 332 triangles.
	objects.mesh = std::make_unique<types::mesh::Render>(
		tiles * 20 + first_column * 5, tiles * 16 + first_column * 4, types::mesh::Mesh::MT_RENDER);
	// The data mesh has one layer and no extra seam column. The products are formed before the
	// shift halves them: 8 x 5 gives 200 >> 1 = 100 vertices and 160 >> 1 = 80 triangles, which is
	// five and four for each of the 20 tiles.
	objects.data_mesh = std::make_unique<types::mesh::Data>(w * h * 5 >> 1, w * h * 4 >> 1);
	return objects;
}

// Needs the state with its dimensions already set. The new objects are built before the old
// texture is deleted, so a failure to build them leaves the old texture in use. The state only
// borrows its two texture pointers.
void Map::CreateTerrainObjects() {
	terrain_objects_t objects = MakeTerrainObjects(m_map_state->dimensions.x, m_map_state->dimensions.y);
	delete m_terrain_texture;
	m_terrain_texture = objects.texture.release();
	// Earlier meshes stay with whoever took them.
	m_terrain_mesh = objects.mesh.release();
	m_terrain_data_mesh = objects.data_mesh.release();
	m_map_state->terrain_texture = m_terrain_texture;
	m_map_state->ter1_texture = m_ter1_pcx;
}

// Lets go of the terrain objects without deleting them, so the caller must already have taken them
// over. The state's pointer is cleared too, as the map no longer decides how long that texture
// lives. Afterwards Terrain throws and Serialize refuses until new objects are made.
void Map::ReleaseTerrainObjects() {
	m_terrain_texture = nullptr;
	m_terrain_mesh = nullptr;
	m_terrain_data_mesh = nullptr;
	if (m_map_state) {
		m_map_state->terrain_texture = nullptr;
	}
}

// The order is fixed: main passes, deferred copies, post passes. The post passes thus find the
// texture with the deferred copies already in it.
map_result_t Map::ProcessTiles(const std::vector<Tile*>& tiles, const cancel_t& cancel) {
	types::Serializable::Log("Loading " + std::to_string(tiles.size()) + " tiles");
	if (!RunModules(m_main_modules, tiles, cancel)) {
		return MR_CANCELED;
	}
	// Once this memory is freed, Serialize refuses to write the map. Whoever needs the full form
	// must have m_keeps_full_form set before the passes run; setting it later does not bring the
	// data back.
	if (!m_keeps_full_form) {
		m_map_state->FreeMoistureCells();
	}

	// The generator is requested only when there is something to copy, because GetRandom throws on
	// a map without a game.
	util::random::Random* random = m_map_state->deferred_copies.empty() ? nullptr : GetRandom();
	// The copies run in the order in which the passes recorded them. Source and destination are
	// the same texture, so a later copy can read what an earlier one drew, and a different order
	// could change the picture.
	for (const auto& copy : m_map_state->deferred_copies) {
		m_terrain_texture->AddFrom(m_terrain_texture, copy.mode, copy.x1, copy.y1, copy.x2, copy.y2, copy.dest_x,
			copy.dest_y, copy.rotate, copy.alpha, random, copy.perlin);
	}
	m_map_state->deferred_copies.clear();
	if (cancel.load()) {
		return MR_CANCELED;
	}

	if (!RunModules(m_post_modules, tiles, cancel)) {
		return MR_CANCELED;
	}
	if (!m_keeps_full_form) {
		m_map_state->FreeRiverTextures();
	}
	return MR_OK;
}

// Within a group the modules take turns on one tile before the next tile comes; a new group starts
// only after the last tile. A pass that reads finished results of neighbouring tiles therefore
// belongs in a later group than the pass that makes them. Returns false as soon as cancellation is
// seen, which can leave a tile partly processed.
bool Map::RunModules(const module_groups_t& modules, const std::vector<Tile*>& tiles, const cancel_t& cancel) {
	size_t count = 0;
	for (const auto& group : modules) {
		count += group.size();
	}
	const size_t total = tiles.size() * count;
	std::string text = "Processing tiles (  %)";
	// The index of the first of the two blanks in the text, which the digits overwrite in place.
	const size_t digits = std::string("Processing tiles (").size();
	uint8_t shown = 0;
	size_t i = 0;
	int32_t countdown = m_iterate_period;

	for (const auto& group : modules) {
		for (Tile* tile : tiles) {
			// The copy methods take their destination from these two members, so they must be set
			// before the modules run.
			m_current_tile = tile;
			m_current_tile_state = m_map_state->GetTileState(tile->x, tile->y);
			for (module::Module* module : group) {
				module->Run(m_current_tile, m_current_tile_state, m_map_state);
				i++;
				// Rounding up and taking one off keeps the figure within the two places. With 200
				// steps, step 1 gives 0, step 3 gives 1 and step 200 gives 99. An empty tile list
				// makes the total zero, but then this line is not reached.
				const auto p = static_cast<uint8_t>(
					std::ceil(static_cast<float>(i) * 100.0f / static_cast<float>(total)) - 1.0f);
				if (p != shown) {
					text[digits] = p >= 10 ? static_cast<char>('0' + p / 10) : ' ';
					text[digits + 1] = static_cast<char>('0' + p % 10);
					SetLoaderText(text);
					shown = p;
				}
				if (cancel.load()) {
					return false;
				}
			}
			if (--countdown == 0) {
				// The connection stays polled; the random generator is held,
				// which scripts take inside the space, so the poll never waits
				// for the space.
				if (m_game && m_game->GetState()) {
					m_game->GetState()->IterateIfFree();
				}
				countdown = m_iterate_period;
			}
		}
	}
	return true;
}

// Works in three stages that build on each other: recompute the normals from the surfaces, average
// them where tiles meet, then derive each land centre from its corners. Cancellation is polled in
// the first loop only, and the caller has to check the flag itself, as nothing is returned.
void Map::FixNormals(const std::vector<Tile*>& tiles, const cancel_t& cancel) {
	types::Serializable::Log("Fixing normals");
	SetLoaderText("Fixing normals");

	std::vector<uint32_t> surfaces;
	// Twenty is the most one tile can add: four surfaces of land, twelve of the three water layers
	// and four of the wrap column, which exists at x = 0.
	surfaces.reserve(tiles.size() * 20);
	const auto add = [&surfaces](const TileState::tile_surfaces_t& s) {
		surfaces.push_back(s.left_top);
		surfaces.push_back(s.top_right);
		surfaces.push_back(s.right_bottom);
		surfaces.push_back(s.bottom_left);
	};
	for (Tile* tile : tiles) {
		const TileState* ts = m_map_state->GetTileState(tile->x, tile->y);
		add(ts->layers[tile::LAYER_LAND].surfaces);
		if (ts->has_water) {
			add(ts->layers[tile::LAYER_WATER_OVERLAY].surfaces);
			add(ts->layers[tile::LAYER_WATER_SURFACE].surfaces);
			add(ts->layers[tile::LAYER_COASTLINE].surfaces);
		}
		if (tile->x == 0) {
			add(ts->wrap_column.surfaces);
		}
		if (cancel.load()) {
			return;
		}
	}
	m_terrain_mesh->UpdateNormals(surfaces);

	// Each corner is shared by four tiles; every tile's left corner is
	// treated once, and the NE, E and SE neighbours carry its other three.
	std::unordered_set<const Tile*> done(tiles.size() * 4);
	std::vector<uint32_t> indices;
	indices.reserve(8);
	const auto treat = [this, &done, &indices](const Tile* u) {
		// A corner reached again through another tile is skipped. The list may be a part of the
		// map, and then neighbours outside it are treated as well, because they share corners with
		// tiles inside.
		if (!done.insert(u).second) {
			return;
		}
		const TileState* ts = m_map_state->GetTileState(u->x, u->y);
		// One point of the terrain has four separate vertices: this tile's left, the NW tile's
		// bottom, the W tile's right and the SW tile's top. They are averaged together so that the
		// shading does not break along the tile edges.
		const auto corner = [&indices, ts](size_t layer) {
			indices.push_back(ts->layers[layer].indices.left);
			indices.push_back(ts->NW->layers[layer].indices.bottom);
			indices.push_back(ts->W->layers[layer].indices.right);
			indices.push_back(ts->SW->layers[layer].indices.top);
		};
		indices.clear();
		corner(tile::LAYER_LAND);
		if (u->is_water || u->W->is_water || u->NW->is_water) {
			corner(tile::LAYER_WATER_OVERLAY);
		}
		m_terrain_mesh->AverageNormals(indices);
	};
	for (const Tile* t : tiles) {
		treat(t);
		treat(t->NE);
		treat(t->E);
		treat(t->SE);
	}

	// A centre vertex belongs to a single tile and has no partners to be averaged with, so it
	// takes the mean of its own four corners. These must have their final normals by now, or the
	// centre would be shaded from outdated values.
	for (const Tile* tile : tiles) {
		const auto& land = m_map_state->GetTileState(tile->x, tile->y)->layers[tile::LAYER_LAND].indices;
		const types::Vec3 l = m_terrain_mesh->GetVertexNormal(land.left);
		const types::Vec3 t = m_terrain_mesh->GetVertexNormal(land.top);
		const types::Vec3 r = m_terrain_mesh->GetVertexNormal(land.right);
		const types::Vec3 b = m_terrain_mesh->GetVertexNormal(land.bottom);
		m_terrain_mesh->SetVertexNormal(land.center,
			{ (l.x + t.x + r.x + b.x) * 0.25f, (l.y + t.y + r.y + b.y) * 0.25f, (l.z + t.z + r.z + b.z) * 0.25f });
	}
}

// A code without a text of its own, MR_OK and MR_CANCELED included, gets the text for an unknown
// error. The reference points into a static table and stays valid after the call.
const std::string& Map::GetErrorString(const map_result_t code) {
	static const std::unordered_map<uint8_t, std::string> texts = {
		{ MR_UNKNOWN_ERROR, "Unknown error" },
		{ MR_INVALID_FILE_FORMAT, "Invalid map file format" },
	};
	const auto it = texts.find(code);
	return it != texts.end() ? it->second : texts.at(MR_UNKNOWN_ERROR);
}

// std::out_of_range is a logic error, so a handler for std::runtime_error, as the loading and
// saving methods here have, does not catch it.
Tile* Map::GetTile(const size_t x, const size_t y) const {
	if (!m_tiles) {
		throw std::out_of_range("map has no tiles");
	}
	return m_tiles->At(x, y);
}

// Tile states exist only after Initialize has begun its work or Unserialize has succeeded, whereas
// GetTile works as soon as there is a grid.
TileState* Map::GetTileState(const size_t x, const size_t y) const {
	if (!m_map_state) {
		throw std::out_of_range("map has no tile states");
	}
	return m_map_state->GetTileState(x, y);
}

TileState* Map::GetTileState(const Tile* tile) const {
	return GetTileState(tile->x, tile->y);
}

uint32_t Map::GetWidth() const {
	return m_tiles ? m_tiles->GetWidth() : 0;
}

uint32_t Map::GetHeight() const {
	return m_tiles ? m_tiles->GetHeight() : 0;
}

const Map::texture_variant_lists_t& Map::GetTextureVariants(const tile_texture_variants_t key) const {
	return m_texture_variants.at(key);
}

// Works out in advance which entries fit each of the 256 neighbour patterns. In the full table
// 0x2d finds entry 2, { 0x28, 0xba }, since 0x2d & 0xba is 0x28. The entries are walked from last
// to first, which fixes the order of the candidates later drawn from. The counter is wider than a
// byte, as a byte would never reach 256.
void Map::SetTextureVariants(const tile_texture_variants_t key, const texture_variant_entries_t& entries) {
	auto& table = m_texture_variants[key];
	for (unsigned p = 0; p < 256; p++) {
		auto& list = table[static_cast<uint8_t>(p)];
		list.clear();
		for (size_t n = entries.size(); n-- > 0;) {
			const auto& [pattern, mask] = entries[n];
			if ((p & mask) == (pattern & mask)) {
				list.push_back(static_cast<uint8_t>(n));
			}
		}
	}
}

// Turns the eight neighbours into match bits, looks the pattern up in each allowed rotation, and
// draws one of the fitting variants and then one of its rotations. The generator is asked twice
// even when there is a single candidate, so the number of requests does not depend on the terrain.
tile_texture_info_t Map::GetTileTextureInfo(const tile_texture_variants_t table, const Tile* tile,
	const tile_grouping_criteria_t criteria, const uint16_t mask) const {
	bool m[16];
	for (size_t k = 0; k < 8; k++) {
		const Tile* n = tile->neighbours[k];
		bool match;
		switch (criteria) {
			case TG_MOISTURE:
				// This test is one-sided: a tile of moisture 2 matches a neighbour of moisture 3,
				// but the wetter one does not match back. The transition therefore shows on the
				// wetter tile.
				match = n->moisture >= tile->moisture;
				break;
			case TG_FEATURE:
				// The exclusive or leaves the masked bits in which the tiles differ, so two tiles
				// that both lack the feature match as well. In the edges table a land tile also
				// counts water neighbours as matching.
				match = ((tile->features ^ n->features) & mask) == 0 ||
					(table == TV_EDGES && !tile->is_water && n->is_water);
				break;
			case TG_TERRAFORMING:
				match = ((tile->terraforming ^ n->terraforming) & mask) == 0 && n->is_water == tile->is_water;
				break;
			default:
				throw std::runtime_error("invalid tile grouping criteria");
		}
		// The eight results are stored twice in a row, so a rotated reading can run on past the
		// end without wrapping. The highest index used is 2 * 3 + 7 = 13.
		m[k] = match;
		m[k + 8] = match;
	}

	const texture_variant_lists_t& lists = GetTextureVariants(table);
	// Candidates in the order they are first found; each with its rotations.
	struct candidate_t {
		uint8_t entry;
		uint8_t rotations[4];
		uint8_t count;
	};
	// Sixteen places are enough, as the larger table has sixteen entries and an entry gets one
	// place. Four rotations are enough because an entry occurs at most once in each pattern's
	// list.
	candidate_t candidates[16];
	size_t candidate_count = 0;
	// Starting at 3 leaves a single round of the loop, so in this case the chosen rotation is
	// always 3.
	const uint8_t first_rotation = criteria == TG_TERRAFORMING && mask == 4 ? 3 : 0;
	for (uint8_t r = first_rotation; r < 4; r++) {
		uint8_t p = 0;
		for (uint8_t j = 0; j < 8; j++) {
			// Each rotation moves the reading on by two neighbours. For r = 1, bit 0 comes from
			// neighbour 2 and bit 7 from m[9], which is neighbour 1.
			if (m[2 * r + j]) {
				p |= static_cast<uint8_t>(1u << j);
			}
		}
		for (const uint8_t entry : lists.at(p)) {
			size_t c = 0;
			while (c < candidate_count && candidates[c].entry != entry) {
				c++;
			}
			if (c == candidate_count) {
				candidates[candidate_count++] = { entry, {}, 0 };
			}
			candidates[c].rotations[candidates[c].count++] = r;
		}
	}
	if (candidate_count == 0) {
		throw std::runtime_error("could not find texture variant");
	}
	util::random::Random* random = GetRandom();
	// The variant is drawn first and its rotation second, so a variant that fits in four rotations
	// is no likelier than one that fits in one. Both bounds are inclusive, hence the minus one.
	const candidate_t& chosen = candidates[random->GetUInt(0, static_cast<uint32_t>(candidate_count - 1))];
	tile_texture_info_t info;
	info.texture_variant = chosen.entry;
	info.rotate = chosen.rotations[random->GetUInt(0, chosen.count - 1u)];
	// Entry 14 of the full table, which needs all eight neighbours to match, gets flags of its
	// own. For the edges table the flags keep their initial value.
	if (table == TV_FULL) {
		info.texture_flags = chosen.entry == 14 ? 0x20000300 : 0x04000000;
	}
	return info;
}

const types::texture::Texture* Map::Pcx() const {
	if (!m_texture_pcx) {
		throw std::runtime_error("map textures are not loaded");
	}
	return m_texture_pcx;
}

types::texture::Texture* Map::Terrain() const {
	if (!m_terrain_texture) {
		throw std::runtime_error("map has no terrain texture");
	}
	return m_terrain_texture;
}

TileState* Map::Current() const {
	if (!m_current_tile_state) {
		throw std::runtime_error("no tile is being processed");
	}
	return m_current_tile_state;
}

uint64_t Map::CellX(const TileState* ts) const {
	return static_cast<uint64_t>(ts->tex_coord.x1);
}

// The layers are strips stacked downwards, each as high as the grid's rows of cells. With 40 rows,
// layer 2 starts 2 * 56 * 40 = 4480 pixels below layer 0. The widening cast comes first so that
// the product is formed in 64 bits.
uint64_t Map::CellY(const TileState* ts, const uint32_t layer) const {
	return static_cast<uint64_t>(ts->tex_coord.y1) +
		static_cast<uint64_t>(layer) * map_constants.cell_size.y * GetHeight();
}

void Map::ClearTexture() {
	types::texture::Texture* terrain = Terrain();
	const TileState* ts = Current();
	const auto& size = map_constants.cell_size;
	for (uint32_t layer = 0; layer < tile::LAYER_MAX; layer++) {
		const uint64_t x = CellX(ts);
		const uint64_t y = CellY(ts, layer);
		// The second corner is inclusive here and in the copies below: a cell 56 pixels wide runs
		// from x to x + 55. Without the minus one a neighbouring cell would lose a row and a
		// column.
		terrain->Erase(x, y, x + size.x - 1, y + size.y - 1);
	}
}

void Map::CopyTextureFromPcx(const uint32_t layer, const types::Vec2<unsigned int>& source, const uint32_t flags,
	const uint8_t rotate, const float alpha, util::Perlin* perlin) {
	const auto& size = map_constants.cell_size;
	const TileState* ts = Current();
	Terrain()->AddFrom(Pcx(), flags, source.x, source.y, source.x + size.x - 1, source.y + size.y - 1, CellX(ts),
		CellY(ts, layer), rotate, alpha, GetRandom(), perlin);
}

// The source position is given as in the first strip, and the layer's offset is added here. The
// pixels are read at once, so the source cell must already be drawn; where it is not,
// CopyTextureDeferred postpones the copy until the main passes are through.
void Map::CopyTextureFromTerrain(const uint32_t from_layer, const uint64_t x, const uint64_t y,
	const uint32_t to_layer, const uint32_t flags, const uint8_t rotate, const float alpha, util::Perlin* perlin) {
	const auto& size = map_constants.cell_size;
	const TileState* ts = Current();
	types::texture::Texture* terrain = Terrain();
	const uint64_t sy = y + static_cast<uint64_t>(from_layer) * size.y * GetHeight();
	terrain->AddFrom(terrain, flags, x, sy, x + size.x - 1, sy + size.y - 1, CellX(ts), CellY(ts, to_layer), rotate,
		alpha, GetRandom(), perlin);
}

void Map::CopyTextureBetweenLayers(const uint32_t from_layer, const uint32_t to_layer, const uint32_t flags,
	const uint8_t rotate, const float alpha, util::Perlin* perlin) {
	const auto& size = map_constants.cell_size;
	const TileState* ts = Current();
	types::texture::Texture* terrain = Terrain();
	const uint64_t x = CellX(ts);
	const uint64_t y = CellY(ts, from_layer);
	terrain->AddFrom(terrain, flags, x, y, x + size.x - 1, y + size.y - 1, x, CellY(ts, to_layer), rotate, alpha,
		GetRandom(), perlin);
}

// Records absolute pixel positions now, because another tile will be current when ProcessTiles
// carries the copy out. The noise generator is kept as a plain pointer and must live until then.
// No random number is drawn here.
void Map::CopyTextureDeferred(const uint32_t from_layer, const uint64_t x, const uint64_t y, const uint32_t to_layer,
	const uint32_t flags, const uint8_t rotate, const float alpha, util::Perlin* perlin) {
	const auto& size = map_constants.cell_size;
	const TileState* ts = Current();
	MapState::copy_from_after_t copy;
	copy.mode = flags;
	copy.x1 = x;
	copy.y1 = y + static_cast<uint64_t>(from_layer) * size.y * GetHeight();
	copy.x2 = copy.x1 + size.x - 1;
	copy.y2 = copy.y1 + size.y - 1;
	copy.dest_x = CellX(ts);
	copy.dest_y = CellY(ts, to_layer);
	copy.rotate = rotate;
	copy.alpha = alpha;
	copy.perlin = perlin;
	m_map_state->deferred_copies.push_back(copy);
}

void Map::CopyPcxToTexture(types::texture::Texture* target, const types::Vec2<unsigned int>& source,
	const uint32_t flags, const uint8_t rotate, const float alpha) {
	const auto& size = map_constants.cell_size;
	target->AddFrom(Pcx(), flags, source.x, source.y, source.x + size.x - 1, source.y + size.y - 1, 0, 0, rotate,
		alpha, GetRandom(), nullptr);
}

void Map::CopyTerrainToTexture(types::texture::Texture* target, const uint32_t layer, const uint64_t x,
	const uint64_t y, const uint32_t flags, const uint8_t rotate, const float alpha) {
	const auto& size = map_constants.cell_size;
	const uint64_t sy = y + static_cast<uint64_t>(layer) * size.y * GetHeight();
	target->AddFrom(Terrain(), flags, x, sy, x + size.x - 1, sy + size.y - 1, 0, 0, rotate, alpha, GetRandom(),
		nullptr);
}

void Map::CopyTextureToTile(const uint32_t layer, TileState* ts, const types::texture::Texture* source,
	const uint32_t flags, const uint8_t rotate, const float alpha) {
	const auto& size = map_constants.cell_size;
	Terrain()->AddFrom(source, flags, 0, 0, size.x - 1, size.y - 1, CellX(ts), CellY(ts, layer), rotate, alpha,
		GetRandom(), nullptr);
}

void Map::CopyTextureToCurrentTile(const uint32_t layer, const types::texture::Texture* source,
	const uint32_t flags, const uint8_t rotate, const float alpha) {
	CopyTextureToTile(layer, Current(), source, flags, rotate, alpha);
}

// The key is made of the name and the cell but not of the z index. A second request with the same
// name and cell gets the actor of the first, its z index included. The actor is also queued as an
// addition.
std::string Map::GetTerrainSpriteActor(
	const std::string& name, const types::Vec2<unsigned int>& cell, const float z_index) {
	std::string key =
		"Terrain_" + name + " " + cell.ToString() + " " + map_constants.sprite_cell_size.ToString();
	const auto it = m_sprite_actors.try_emplace(key, sprite_actor_t{ name, cell, z_index }).first;
	m_sprite_actors_to_add.try_emplace(key, it->second);
	return key;
}

// Numbers count upwards and are not handed out again, so an id keeps meaning one instance. The
// instance is copied into the full table before it is moved into the queue; the other way round
// the table would receive an emptied string.
uint64_t Map::AddSpriteInstance(const std::string& key, const types::Vec3& position) {
	const uint64_t id = m_next_sprite_instance_id++;
	sprite_instance_t instance{ key, position };
	m_sprite_instances.try_emplace(id, instance);
	m_sprite_instances_to_add[id] = std::move(instance);
	return id;
}

// Queues the removal under the instance's id; a repeated request for the same id leaves the first
// entry as it is.
void Map::RemoveSpriteInstance(const std::string& key, const uint64_t id) {
	m_sprite_instances_to_remove.try_emplace(id, key);
}

// The file holds the grid alone, without texture, meshes or sprites, so a map loaded from it needs
// Initialize before it can be shown. A map without tiles and a failed write give the same code;
// for the write, the log has the reason.
map_result_t Map::SaveToFile(const std::string& path) const {
	if (!m_tiles) {
		return MR_INVALID_FILE_FORMAT;
	}
	try {
		util::FS::WriteTextFile(path, m_tiles->Serialize().ToString(), '/');
	} catch (const std::runtime_error& e) {
		types::Serializable::Log(std::string("Saving map failed: ") + e.what());
		return MR_INVALID_FILE_FORMAT;
	}
	return MR_OK;
}

// The two ways to fail differ: a file that cannot be read leaves the current tiles alone, while
// one that is read but proves malformed costs them, because UnserializeTiles drops the old grid
// first.
map_result_t Map::LoadFromFile(const std::string& path) {
	types::Serializable::Log("Loading map from " + path);
	std::string data;
	try {
		data = util::FS::ReadTextFile(path, '/');
	} catch (const std::runtime_error& e) {
		// Nothing was read: the current tiles stay.
		types::Serializable::Log(e.what());
		return MR_INVALID_FILE_FORMAT;
	}
	types::Buffer buffer(data);
	return UnserializeTiles(&buffer);
}

// The grid goes in as one string item. UnserializeTiles reads the grid's own items, so what it
// expects is the content of that string, not the buffer written here.
void Map::SerializeTiles(types::Buffer* buffer) const {
	if (!m_tiles) {
		throw std::runtime_error("map has no tiles to write");
	}
	buffer->WriteString(m_tiles->Serialize().ToString());
}

map_result_t Map::UnserializeTiles(types::Buffer* buffer) {
	delete m_tiles;
	m_tiles = nullptr;
	auto tiles = std::make_unique<Tiles>(this, 0, 0, m_game);
	try {
		types::Buffer copy(*buffer);
		tiles->Unserialize(copy);
	} catch (const std::runtime_error& e) {
		types::Serializable::Log(e.what());
		return MR_INVALID_FILE_FORMAT;
	}
	m_tiles = tiles.release();
	return MR_OK;
}

// Writes the full form in the fixed order that Unserialize reads: grid, state, render mesh, data
// mesh, texture, then the actors, the instances and the next instance id. It needs an initialized
// map that still has its pass textures, and throws before writing anything otherwise.
types::Buffer Map::Serialize() const {
	if (!m_tiles || !m_map_state || !m_terrain_mesh || !m_terrain_data_mesh || !m_terrain_texture) {
		throw std::runtime_error("map is not initialized");
	}
	if (m_map_state->HasFreedPassTextures()) {
		throw std::runtime_error(
			"map keeps no full form: its moisture and river textures went once the passes had read them");
	}
	types::Buffer buffer;
	buffer.WriteString(m_tiles->Serialize().ToString());
	buffer.WriteString(m_map_state->Serialize().ToString());
	buffer.WriteString(m_terrain_mesh->Serialize().ToString());
	buffer.WriteString(m_terrain_data_mesh->Serialize().ToString());
	buffer.WriteString(m_terrain_texture->Serialize().ToString());
	// Tables in key order, so the same map always gives the same bytes.
	std::vector<const std::string*> keys;
	keys.reserve(m_sprite_actors.size());
	for (const auto& entry : m_sprite_actors) {
		keys.push_back(&entry.first);
	}
	std::sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
	buffer.WriteInt(static_cast<int64_t>(keys.size()));
	for (const std::string* key : keys) {
		buffer.WriteString(m_sprite_actors.at(*key).Serialize().ToString());
		buffer.WriteString(*key);
	}
	std::vector<uint64_t> ids;
	ids.reserve(m_sprite_instances.size());
	for (const auto& entry : m_sprite_instances) {
		ids.push_back(entry.first);
	}
	std::sort(ids.begin(), ids.end());
	buffer.WriteInt(static_cast<int64_t>(ids.size()));
	for (const uint64_t id : ids) {
		const sprite_instance_t& instance = m_sprite_instances.at(id);
		buffer.WriteString(instance.actor);
		buffer.WriteVec3(instance.position);
		buffer.WriteInt(static_cast<int64_t>(id));
	}
	// Stored so that instances added after a restore continue the numbering instead of taking ids
	// already in use.
	buffer.WriteInt(static_cast<int64_t>(m_next_sprite_instance_id));
	return buffer;
}

void Map::Unserialize(types::Buffer& buffer) {
	// Everything is read aside and taken over at the end, so a refused
	// buffer leaves the map as it was.
	auto tiles = std::make_unique<Tiles>(this, 0, 0, m_game);
	{
		// The bytes are kept in a variable because they are read twice: once by the grid itself
		// and once more for the centres and the validated flag.
		const std::string bytes = buffer.ReadString();
		types::Buffer item(bytes);
		tiles->Unserialize(item);
		KeepProcessedTiles(*tiles, bytes);
	}
	auto map_state = std::make_unique<MapState>();
	{
		types::Buffer item(buffer.ReadString());
		map_state->Unserialize(item);
	}
	// The render state must describe this grid, or the passes and the
	// frontend would index past it.
	const uint32_t w = tiles->GetWidth();
	const uint32_t h = tiles->GetHeight();
	if (map_state->dimensions.x != w || map_state->dimensions.y != h) {
		throw std::runtime_error("map state size does not match the tiles");
	}

	terrain_objects_t objects = MakeTerrainObjects(w, h);
	{
		types::Buffer item(buffer.ReadString());
		objects.mesh->Unserialize(item);
	}
	{
		types::Buffer item(buffer.ReadString());
		objects.data_mesh->Unserialize(item);
	}
	{
		types::Buffer item(buffer.ReadString());
		objects.texture->Unserialize(item);
	}

	sprite_actors_t actors;
	const int64_t actor_count = buffer.ReadInt();
	// The remaining bytes are divided by the least size of a record, rather than the count
	// multiplied by it, so a huge count cannot overflow the test.
	if (actor_count < 0 || static_cast<uint64_t>(actor_count) > buffer.GetRemaining() / kMinActorSize) {
		throw std::runtime_error("invalid sprite actor count: " + std::to_string(actor_count));
	}
	for (int64_t i = 0; i < actor_count; i++) {
		types::Buffer item(buffer.ReadString());
		sprite_actor_t actor = sprite_actor_t::Unserialize(item);
		// The key follows its record, as Serialize writes it. If a key occurs twice, the later
		// actor replaces the earlier one.
		actors[buffer.ReadString()] = std::move(actor);
	}

	sprite_instances_t instances;
	const int64_t instance_count = buffer.ReadInt();
	if (instance_count < 0 || static_cast<uint64_t>(instance_count) > buffer.GetRemaining() / kMinInstanceSize) {
		throw std::runtime_error("invalid sprite instance count: " + std::to_string(instance_count));
	}
	for (int64_t i = 0; i < instance_count; i++) {
		sprite_instance_t instance;
		instance.actor = buffer.ReadString();
		instance.position = buffer.ReadVec3();
		instances[static_cast<uint64_t>(buffer.ReadInt())] = std::move(instance);
	}
	const auto next_id = static_cast<uint64_t>(buffer.ReadInt());

	// All reading is done by now. What follows deletes the old objects and hands over the new
	// ones, so a malformed buffer cannot interrupt the exchange halfway.
	delete m_tiles;
	m_tiles = tiles.release();
	delete m_map_state;
	m_map_state = map_state.release();
	// A previous texture goes, as with every new set-up; previous meshes
	// stay with whoever took them.
	delete m_terrain_texture;
	m_terrain_texture = objects.texture.release();
	m_terrain_mesh = objects.mesh.release();
	m_terrain_data_mesh = objects.data_mesh.release();
	// The restored state has to be pointed at the new texture, since the one the former state used
	// has just been deleted.
	m_map_state->terrain_texture = m_terrain_texture;
	m_map_state->ter1_texture = m_ter1_pcx;
	m_sprite_actors = std::move(actors);
	m_sprite_instances = std::move(instances);
	m_next_sprite_instance_id = next_id;
	// The queued changes belonged to the sprites just replaced, and their ids could coincide with
	// restored ones. Restored sprites are not queued as additions; they are found in the full
	// tables.
	m_sprite_actors_to_add.clear();
	m_sprite_instances_to_remove.clear();
	m_sprite_instances_to_add.clear();
}

osk::Value* Map::Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	osk::value::Object::properties_t properties;
	// Through the cell: a script may keep a method past a reset or a new map.
	methods::AddEventMethods(space, ctx, m_self, "Map", properties);
	return new osk::value::Object(space, ctx, si, ep, std::move(properties), CLASS_NAME, this);
}

// Gives null for a value that is not an object, and also for an object that wraps something other
// than a map, which the dynamic cast sorts out.
Map* Map::Unwrap(osk::Value* value) {
	const osk::Value* deref = value->Deref();
	if (deref->type != osk::Value::T_OBJECT) {
		return nullptr;
	}
	return dynamic_cast<Map*>(static_cast<const osk::value::Object*>(deref)->GetWrapobj());
}

// Passes the collector on to the tiles, so that script objects held by a tile alone count as
// reachable through the map. Between grids there are no tiles to visit.
void Map::GetReachableObjects(gc::Reachable& reachable) {
	osk::GCWrappable::GetReachableObjects(reachable);
	if (m_tiles) {
		for (Tile& tile : m_tiles->GetVector()) {
			tile.GetReachableObjects(reachable);
		}
	}
}

}  // namespace map
}  // namespace backend
}  // namespace game
