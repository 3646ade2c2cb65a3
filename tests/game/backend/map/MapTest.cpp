// The map's lifecycle on a game: generation reaching the settings (and the
// quick-start overrides), initialisation building its render data at the
// sizes the grid needs, cancellation at its checks, the variant lookup and
// the full serialised form.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/Config.h"
#include "game/FrontendRequest.h"
#include "game/backend/Game.h"
#include "game/backend/Random.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/MapState.h"
#include "game/backend/map/module/Module.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileState.h"
#include "game/backend/map/tile/Tiles.h"
#include "game/backend/settings/MapSettings.h"
#include "MapWorld.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "types/Buffer.h"
#include "types/mesh/Data.h"
#include "types/mesh/Render.h"
#include "types/texture/Texture.h"
#include "util/random/Random.h"

namespace {

using game::backend::Game;
using game::backend::map::Map;
using game::backend::map::MapState;
using game::backend::map::MR_CANCELED;
using game::backend::map::MR_OK;
using game::backend::map::tile::Tile;
using game::backend::map::tile::Tiles;
using game::backend::map::tile::TileState;
using game::backend::settings::MapSettings;

constexpr util::random::state_t kSeed = { 11, 22, 33, 44 };

// A grid with land and water in a fixed pattern.
std::string MapGridBytes(uint32_t w, uint32_t h) {
	Tiles tiles(nullptr, w, h);
	tiles.Clear();
	for (size_t x = 0; x < w; x++) {
		*tiles.TopVertexAt(x) = static_cast<int64_t>(x % 3) * 400 - 300;
		*tiles.TopRightVertexAt(x) = 200 - static_cast<int64_t>(x % 4) * 150;
	}
	for (Tile* tile : tiles.GetTilePointers(nullptr)) {
		tile->elevation_data.bottom = static_cast<int64_t>((tile->x * 7 + tile->y * 5) % 9) * 250 - 1000;
		tile->moisture = static_cast<uint8_t>(1 + (tile->x + tile->y) % 3);
	}
	for (Tile* tile : tiles.GetTilePointers(nullptr)) {
		tile->Update();
	}
	return tiles.Serialize().ToString();
}

// What the game core does with the render data it takes over.
void Release(Map& map) {
	delete map.GetTerrainTexture();
	delete map.GetTerrainMesh();
	delete map.GetTerrainDataMesh();
	map.ReleaseTerrainObjects();
}

// A pass that runs a function, for hooking into the pass lists.
class Hook : public game::backend::map::module::Module {
	TORVIN_CLASS(Module, "Hook")

public:
	Hook(Map* map, std::function<void(Tile*)> f)
		: Module(map)
		, m_f(std::move(f)) {}
	void Run(Tile* tile, TileState*, MapState*) override { m_f(tile); }

private:
	std::function<void(Tile*)> m_f;
};

class MapTest : public ::testing::Test {
protected:
	MapTest() {
		game.Start();
		game.GetRandom()->SetState(kSeed);
	}
	~MapTest() override {
		for (auto& map : maps) {
			Release(*map);
		}
		maps.clear();
		game.Stop();
	}

	Map* NewMap() {
		maps.push_back(std::make_unique<Map>(&game));
		return maps.back().get();
	}
	// A map with the given grid, initialised; with full_form, one that keeps
	// its full form.
	Map* Initialized(uint32_t w, uint32_t h, bool full_form = false) {
		Map* map = NewMap();
		types::Buffer buffer(MapGridBytes(w, h));
		EXPECT_EQ(map->UnserializeTiles(&buffer), MR_OK);
		if (full_form) {
			map->KeepFullForm();
		}
		EXPECT_EQ(map->Initialize(cancel), MR_OK);
		return map;
	}
	bool Logged(const std::string& text) const { return world.Logged(text); }
	// The loader texts queued since the last call, fetched as the frontend
	// does.
	std::vector<std::string> LoaderTexts() {
		const auto id = game.MT_GetFrontendRequests();
		game.Iterate();
		auto response = game.MT_GetResponse(id);
		std::vector<std::string> texts;
		if (response.data.frontend_requests) {
			for (const auto& request : *response.data.frontend_requests) {
				if (request.type == game::FrontendRequest::FR_LOADER_TEXT) {
					texts.push_back(*request.data.loader_text.text);
				}
			}
		}
		game.DestroyResponse(response);
		return texts;
	}

	test::MapWorld world;
	Game game;
	std::atomic<bool> cancel{ false };
	std::vector<std::unique_ptr<Map>> maps;
};

TEST_F(MapTest, InitializeBuildsTheRenderDataAtItsSizes) {
	Map* map = Initialized(4, 2);
	EXPECT_TRUE(Logged("> Initializing map"));
	EXPECT_TRUE(Logged("> Linking tile states"));
	EXPECT_TRUE(Logged("> Loading 4 tiles"));
	EXPECT_TRUE(map->GetTiles()->IsValidated());

	// Four layers of five vertices per tile, and one tile of the first
	// column once more: (80 + 5) x 2 / 2; every vertex and triangle used.
	const auto* mesh = map->GetTerrainMesh();
	ASSERT_NE(mesh, nullptr);
	EXPECT_EQ(mesh->GetVertexCount(), 85u);
	EXPECT_EQ(mesh->GetSurfaceCount(), 68u);
	EXPECT_EQ(mesh->GetNextVertex(), 85u);
	EXPECT_EQ(mesh->GetNextSurface(), 68u);
	EXPECT_TRUE(mesh->IsFinal());
	const auto* data = map->GetTerrainDataMesh();
	EXPECT_EQ(data->GetVertexCount(), 20u);
	EXPECT_EQ(data->GetSurfaceCount(), 16u);
	EXPECT_EQ(data->GetNextVertex(), 20u);
	const auto* texture = map->GetTerrainTexture();
	EXPECT_EQ(texture->GetWidth(), 280u);
	EXPECT_EQ(texture->GetHeight(), 448u);

	const MapState* ms = map->GetMapState();
	EXPECT_FALSE(ms->first_run);
	EXPECT_EQ(ms->terrain_texture, texture);
	EXPECT_EQ(ms->origin, (types::Vec2<float>{ 0.5f - 5.0f / 4.0f, 0.5f - 3.0f / 4.0f }));
	EXPECT_FLOAT_EQ(ms->texture_scale.x, 1.0f / 56.0f / 5.0f);
	EXPECT_FLOAT_EQ(ms->texture_scale.y, 1.0f / 56.0f / 2.0f * 0.25f);
	EXPECT_EQ(map->GetCurrentTile(), nullptr);
	EXPECT_EQ(map->GetCurrentTileState(), nullptr);

	// Picking values: x + y * width + 1, never 0.
	for (Tile* tile : map->GetTiles()->GetTilePointers(nullptr)) {
		const auto& indices = map->GetTileState(tile)->data_mesh.indices;
		for (const uint32_t i : { indices.center, indices.left, indices.top, indices.right, indices.bottom }) {
			EXPECT_EQ(data->GetVertexDataValue(i), tile->x + tile->y * 4 + 1) << tile->x << "x" << tile->y;
		}
	}

	// The first column is drawn again one map width to the right.
	const TileState* first = map->GetTileState(0, 0);
	types::Vec3 land;
	types::Vec3 wrap;
	mesh->GetVertexCoord(first->layers[0].indices.left, &land);
	mesh->GetVertexCoord(first->wrap_column.indices.left, &wrap);
	EXPECT_FLOAT_EQ(wrap.x, land.x + 2.0f);
	EXPECT_EQ(wrap.y, land.y);
	EXPECT_EQ(map->GetTileState(2, 0)->wrap_column.indices.left, 0u);

	// Every land centre normal is the mean of the four corner normals.
	for (Tile* tile : map->GetTiles()->GetTilePointers(nullptr)) {
		const auto& li = map->GetTileState(tile)->layers[0].indices;
		const types::Vec3 c = mesh->GetVertexNormal(li.center);
		const types::Vec3 l = mesh->GetVertexNormal(li.left);
		const types::Vec3 t = mesh->GetVertexNormal(li.top);
		const types::Vec3 r = mesh->GetVertexNormal(li.right);
		const types::Vec3 b = mesh->GetVertexNormal(li.bottom);
		EXPECT_FLOAT_EQ(c.z, (l.z + t.z + r.z + b.z) * 0.25f);
	}
}

TEST_F(MapTest, OddHeightHasRoomForItsSeamColumn) {
	// Rows 0 and 2 start in the first column: two seam copies, not one.
	for (const auto& [w, h] : { std::pair<uint32_t, uint32_t>{ 2, 1 }, { 4, 3 }, { 6, 5 } }) {
		Map* map = Initialized(w, h);
		const uint32_t tiles = w / 2 * h;
		const uint32_t seam = (h + 1) / 2;
		EXPECT_EQ(map->GetTerrainMesh()->GetVertexCount(), tiles * 20 + seam * 5) << w << "x" << h;
		EXPECT_EQ(map->GetTerrainMesh()->GetNextVertex(), tiles * 20 + seam * 5);
		EXPECT_EQ(map->GetTerrainMesh()->GetNextSurface(), tiles * 16 + seam * 4);
	}
}

TEST_F(MapTest, ProgressTextsPerPassList) {
	// Eight main passes over 4 tiles (32 runs), then three post passes (12).
	Initialized(4, 2);
	std::vector<std::string> expected;
	for (const unsigned total : { 32u, 12u }) {
		unsigned shown = 0;
		for (unsigned i = 1; i <= total; i++) {
			const auto p = static_cast<unsigned>(std::ceil(static_cast<float>(i) * 100.0f / total) - 1.0f);
			if (p != shown) {
				char text[32];
				std::snprintf(text, sizeof(text), "Processing tiles (%2u%%)", p);
				expected.push_back(text);
				shown = p;
			}
		}
	}
	expected.push_back("Fixing normals");
	EXPECT_EQ(LoaderTexts(), expected);
	EXPECT_EQ(expected.front(), "Processing tiles ( 3%)");
	EXPECT_EQ(expected[31], "Processing tiles (99%)");
	EXPECT_EQ(expected[32], "Processing tiles ( 8%)");
	EXPECT_EQ(expected[33], "Processing tiles (16%)");
	EXPECT_EQ(expected.size(), 32u + 12u + 1u);
}

TEST_F(MapTest, BuildingAMapDrawsTwoValues) {
	util::random::Random reference(0);
	reference.SetState(game.GetRandom()->GetState());
	NewMap();
	reference.Next();
	reference.Next();
	EXPECT_EQ(game.GetRandom()->GetState(), reference.GetState());
	// A map without a game draws nothing and still builds its passes.
	Map standalone(nullptr);
	EXPECT_EQ(game.GetRandom()->GetState(), reference.GetState());
	EXPECT_EQ(standalone.GetMainModules().size(), 5u);
	EXPECT_EQ(standalone.GetMainModules()[2].size(), 4u);
	// The sprites follow the sea fungus on each tile.
	ASSERT_EQ(standalone.GetPostModules().size(), 2u);
	ASSERT_EQ(standalone.GetPostModules()[1].size(), 2u);
	EXPECT_EQ(standalone.GetPostModules()[1][0]->GetClassName(), "WaterSurfacePP");
	EXPECT_EQ(standalone.GetPostModules()[1][1]->GetClassName(), "Sprites");
}

TEST_F(MapTest, SameSeedSameRenderData) {
	Map* a = Initialized(8, 6, true);
	game.GetRandom()->SetState(kSeed);
	Map* b = Initialized(8, 6, true);
	EXPECT_TRUE(a->Serialize().ToString() == b->Serialize().ToString());
}

TEST_F(MapTest, CancelBeforeAndDuringTheMainPasses) {
	Map* map = NewMap();
	types::Buffer buffer(MapGridBytes(6, 4));
	ASSERT_EQ(map->UnserializeTiles(&buffer), MR_OK);
	cancel = true;
	EXPECT_EQ(map->Initialize(cancel), MR_CANCELED);
	EXPECT_FALSE(map->GetTiles()->IsValidated());
	EXPECT_EQ(map->GetMapState(), nullptr);

	// Raised by a pass on the third tile, after it queued a copy: nothing
	// runs after it, the queued copy stays and the post passes never run.
	cancel = false;
	int runs = 0;
	int post_runs = 0;
	bool armed = true;
	map->GetMainModules()[0].push_back(new Hook(map, [&](Tile*) {
		if (++runs == 3 && armed) {
			armed = false;
			map->CopyTextureDeferred(0, 0, 0, 1, 0);
			cancel = true;
		}
	}));
	map->GetPostModules().push_back({ new Hook(map, [&](Tile*) { post_runs++; }) });
	EXPECT_EQ(map->Initialize(cancel), MR_CANCELED);
	EXPECT_EQ(runs, 3);
	EXPECT_EQ(post_runs, 0);
	EXPECT_EQ(map->GetMapState()->deferred_copies.size(), 1u);
	EXPECT_TRUE(map->GetMapState()->first_run);
	EXPECT_NE(map->GetCurrentTile(), nullptr);

	// Again without the flag: the queue is carried out and emptied, and the
	// post passes see every tile.
	cancel = false;
	runs = 0;
	Release(*map);
	EXPECT_EQ(map->Initialize(cancel), MR_OK);
	EXPECT_EQ(post_runs, 12);
	EXPECT_TRUE(map->GetMapState()->deferred_copies.empty());
}

TEST_F(MapTest, FullFormRoundTripAndRefusal) {
	Map* map = Initialized(6, 4, true);
	const std::string bytes = map->Serialize().ToString();
	Map* copy = NewMap();
	types::Buffer buffer(bytes);
	copy->Unserialize(buffer);
	EXPECT_EQ(buffer.GetRemaining(), 0u);
	// The grid comes back as the passes left it: validated, with the centres
	// they moved.
	EXPECT_TRUE(copy->GetTiles()->IsValidated());
	EXPECT_TRUE(copy->Serialize().ToString() == bytes);
	EXPECT_EQ(copy->GetWidth(), 6u);
	EXPECT_EQ(copy->GetTile(3, 1)->moisture, map->GetTile(3, 1)->moisture);
	EXPECT_EQ(copy->GetMapState()->terrain_texture, copy->GetTerrainTexture());

	// A cut form changes nothing.
	const Tiles* tiles = copy->GetTiles();
	const MapState* ms = copy->GetMapState();
	for (const size_t keep : { size_t{ 10 }, bytes.size() / 2, bytes.size() - 3 }) {
		types::Buffer cut(bytes.substr(0, keep));
		EXPECT_THROW(copy->Unserialize(cut), std::runtime_error) << keep;
		EXPECT_EQ(copy->GetTiles(), tiles);
		EXPECT_EQ(copy->GetMapState(), ms);
	}
	// A map without render data has no full form.
	EXPECT_THROW(NewMap()->Serialize(), std::runtime_error);
}

// The map is large enough for its pages to be provided ahead of the passes.
TEST_F(MapTest, GeneratedMapFullFormWithSprites) {
	Map* map = NewMap();
	MapSettings settings;
	settings.size_x = 24;
	settings.size_y = 12;
	ASSERT_EQ(map->Generate(settings, cancel), MR_OK);
	map->KeepFullForm();
	ASSERT_EQ(map->Initialize(cancel), MR_OK);
	ASSERT_FALSE(map->GetSpriteInstances().empty());
	ASSERT_FALSE(map->GetSpriteActors().empty());
	const std::string bytes = map->Serialize().ToString();
	// Faster passes must keep every pixel, vertex and draw: the digest of
	// the form and the generator's state after it pin them.
	uint64_t h = 1469598103934665603ull;
	for (const char c : bytes) {
		h ^= static_cast<unsigned char>(c);
		h *= 1099511628211ull;
	}
	EXPECT_EQ(h, 0xacbe6c2c47588d47ull) << std::hex << h;
	EXPECT_EQ(game.GetRandom()->GetStateString(), "3050971623:2948146978:1018453694:3369957826");

	Map* copy = NewMap();
	types::Buffer buffer(bytes);
	copy->Unserialize(buffer);
	EXPECT_TRUE(copy->Serialize().ToString() == bytes);
	EXPECT_EQ(copy->GetSpriteActors().size(), map->GetSpriteActors().size());
	EXPECT_EQ(copy->GetSpriteInstances().size(), map->GetSpriteInstances().size());
	EXPECT_EQ(copy->GetNextSpriteInstanceId(), map->GetNextSpriteInstanceId());
	// What a read map has not changed yet is nothing.
	EXPECT_TRUE(copy->GetSpriteActorsToAdd().empty());
	EXPECT_TRUE(copy->GetSpriteInstancesToAdd().empty());
}

TEST_F(MapTest, GenerateReachesTheSettings) {
	Map* map = NewMap();
	MapSettings settings;
	settings.size_x = 16;
	settings.size_y = 8;
	settings.ocean_coverage = 0.6f;
	ASSERT_EQ(map->Generate(settings, cancel), MR_OK);
	EXPECT_TRUE(Logged("> Generating map of size 16x8"));
	EXPECT_EQ(map->GetWidth(), 16u);
	EXPECT_EQ(map->GetHeight(), 8u);
	size_t land = 0;
	const auto tiles = map->GetTiles()->GetTilePointers(nullptr);
	for (const Tile* tile : tiles) {
		land += *tile->elevation.center > 0;
	}
	EXPECT_LE(std::fabs(static_cast<double>(land) / tiles.size() - 0.4), 0.05 * std::pow(1.025, 57));
	// Without quick start the settings stay.
	EXPECT_EQ(settings.ocean_coverage, 0.6f);
	EXPECT_EQ(settings.cloud_cover, 0.5f);
	// The generated tiles initialise.
	EXPECT_EQ(map->Initialize(cancel), MR_OK);
}

TEST_F(MapTest, GenerateCancelledDropsTheTiles) {
	Map* map = NewMap();
	MapSettings settings;
	settings.size_x = 16;
	settings.size_y = 8;
	cancel = true;
	EXPECT_EQ(map->Generate(settings, cancel), MR_CANCELED);
	EXPECT_EQ(map->GetTiles(), nullptr);
	EXPECT_TRUE(Logged("> Map generation canceled"));

	// Sizes the grid cannot take are refused before anything is built.
	cancel = false;
	settings.size_x = -2;
	EXPECT_THROW(map->Generate(settings, cancel), std::runtime_error);
	settings.size_x = 3;
	EXPECT_THROW(map->Generate(settings, cancel), std::runtime_error);
}

TEST_F(MapTest, TextureVariantLists) {
	Map* map = NewMap();
	using game::backend::map::TV_EDGES;
	using game::backend::map::TV_FULL;
	const struct {
		game::backend::map::tile_texture_variants_t table;
		uint8_t pattern;
		std::vector<uint8_t> entries;
	} cases[] = {
		{ TV_FULL, 0x00, { 0 } }, { TV_FULL, 0x08, { 1 } }, { TV_FULL, 0x38, { 3 } }, { TV_FULL, 0xf8, { 8 } },
		{ TV_FULL, 0xaa, { 9 } }, { TV_FULL, 0xfe, { 13 } }, { TV_FULL, 0xff, { 14 } }, { TV_FULL, 0x55, { 0 } },
		{ TV_FULL, 0x02, {} },
		{ TV_EDGES, 0x00, { 0 } }, { TV_EDGES, 0x55, { 0 } }, { TV_EDGES, 0x08, { 8 } }, { TV_EDGES, 0x38, { 9 } },
		{ TV_EDGES, 0xf8, { 11 } }, { TV_EDGES, 0xaa, { 15 } }, { TV_EDGES, 0xfe, { 15 } },
		{ TV_EDGES, 0xff, { 15 } },
	};
	for (const auto& c : cases) {
		EXPECT_EQ(map->GetTextureVariants(c.table).at(c.pattern), c.entries)
			<< static_cast<int>(c.table) << " " << static_cast<int>(c.pattern);
	}
	size_t empty = 0;
	for (unsigned p = 0; p < 256; p++) {
		empty += map->GetTextureVariants(TV_FULL).at(static_cast<uint8_t>(p)).empty();
		EXPECT_EQ(map->GetTextureVariants(TV_EDGES).at(static_cast<uint8_t>(p)).size(), 1u) << p;
	}
	EXPECT_EQ(empty, 170u);
}

TEST_F(MapTest, TileTextureInfo) {
	Map* map = NewMap();
	types::Buffer buffer(MapGridBytes(8, 6));
	ASSERT_EQ(map->UnserializeTiles(&buffer), MR_OK);
	using namespace game::backend::map;
	// A tile whose neighbours all match: the full entry, its flags, and any
	// rotation.
	Tile* tile = map->GetTile(4, 2);
	for (Tile* n : tile->neighbours) {
		n->moisture = 3;
		n->is_water = tile->is_water;
		n->terraforming = 0;
	}
	tile->moisture = 1;
	auto info = map->GetTileTextureInfo(TV_FULL, tile, TG_MOISTURE);
	EXPECT_EQ(info.texture_variant, 14);
	EXPECT_EQ(info.texture_flags, 0x20000300u);
	EXPECT_LE(info.rotate, 3);
	// Two draws per lookup.
	util::random::Random reference(0);
	reference.SetState(game.GetRandom()->GetState());
	map->GetTileTextureInfo(TV_FULL, tile, TG_MOISTURE);
	reference.Next();
	reference.Next();
	EXPECT_EQ(reference.GetState(), game.GetRandom()->GetState());

	// No neighbour matches: entry 0 in every rotation.
	tile->moisture = 3;
	for (Tile* n : tile->neighbours) {
		n->moisture = 1;
	}
	info = map->GetTileTextureInfo(TV_FULL, tile, TG_MOISTURE);
	EXPECT_EQ(info.texture_variant, 0);
	EXPECT_EQ(info.texture_flags, 0x04000000u);

	// Terraforming with mask 4 only looks at rotation 3.
	for (int i = 0; i < 20; i++) {
		EXPECT_EQ(map->GetTileTextureInfo(TV_EDGES, tile, TG_TERRAFORMING, 4).rotate, 3);
	}
	EXPECT_EQ(map->GetTileTextureInfo(TV_EDGES, tile, TG_TERRAFORMING, 4).texture_flags, 0u);

	try {
		map->GetTileTextureInfo(TV_FULL, tile, static_cast<tile_grouping_criteria_t>(7));
		FAIL();
	} catch (const std::runtime_error& e) {
		EXPECT_STREQ(e.what(), "invalid tile grouping criteria");
	}
}

// The quick-start options of the configuration override the settings.
class MapQuickstartTest : public ::testing::Test {
protected:
	static std::unique_ptr<config::Config> Parse(std::vector<std::string> args) {
		auto config = std::make_unique<config::Config>("torvin");
		args.insert(args.begin(), "torvin");
		std::vector<const char*> argv;
		for (const auto& a : args) {
			argv.push_back(a.c_str());
		}
		config->Parse(static_cast<int>(argv.size()), argv.data());
		return config;
	}

	test::TempDir prefix;
};

TEST_F(MapQuickstartTest, FractionsAreDrawnOrTakenFromTheOptions) {
	const struct {
		std::vector<std::string> args;
		// Negative: drawn.
		float ocean, erosive, lifeforms, clouds;
		long long w, h;
	} cases[] = {
		{ { "--quickstart" }, -1, -1, -1, -1, 10, 6 },
		{ { "--quickstart", "--quickstart-map-ocean", "30", "--quickstart-map-clouds", "70" }, 0.3f, -1, -1, 0.7f,
			10, 6 },
		{ { "--quickstart", "--quickstart-mapsize", "12x8", "--quickstart-map-erosive", "100",
			  "--quickstart-map-lifeforms", "25" },
			-1, 1.0f, 0.25f, -1, 12, 8 },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.args.size());
		std::vector<std::string> args = c.args;
		args.insert(args.end(), { "--prefix", prefix.Path() });
		auto config = Parse(args);
		test::LogCapture log(config.get());
		Game game;
		game.Start();
		// Built first: building a map draws its own two values.
		Map map(&game);
		game.GetRandom()->SetState(kSeed);
		util::random::Random reference(0);
		reference.SetState(kSeed);
		const auto expect = [&reference](float given) { return given >= 0 ? given : reference.GetFloat(0.2f, 0.8f); };
		const float ocean = expect(c.ocean);
		const float erosive = expect(c.erosive);
		const float lifeforms = expect(c.lifeforms);
		const float clouds = expect(c.clouds);

		MapSettings settings;
		settings.size_x = 10;
		settings.size_y = 6;
		std::atomic<bool> cancel(false);
		ASSERT_EQ(map.Generate(settings, cancel), MR_OK);
		EXPECT_EQ(map.GetWidth(), c.w);
		EXPECT_EQ(map.GetHeight(), c.h);
		EXPECT_EQ(settings.size_x, c.w);
		EXPECT_EQ(settings.size_y, c.h);
		EXPECT_EQ(settings.ocean_coverage, ocean);
		EXPECT_EQ(settings.erosive_forces, erosive);
		EXPECT_EQ(settings.native_lifeforms, lifeforms);
		EXPECT_EQ(settings.cloud_cover, clouds);
		game.Stop();
	}
}

}  // namespace

namespace {

// The seeds of the map fuzz target are what the writers write today, so a
// change of either form shows here first. With TORVIN_WRITE_SEEDS=1 in the
// environment the test writes them instead.
TEST_F(MapTest, SeedsAreWhatTheWritersWrite) {
	Map* map = Initialized(2, 1, true);
	const std::string full = map->Serialize().ToString();
	types::Buffer tiles;
	map->SerializeTiles(&tiles);
	const std::vector<std::pair<std::string, std::string>> seeds = {
		{ "tiles-4x2", MapGridBytes(4, 2) },
		{ "full-2x1", full },
		{ "full-cut", full.substr(0, full.size() * 2 / 3) },
		{ "snapshot-item", tiles.ToString() },
	};
	const std::string dir = std::string(TORVIN_SOURCE_DIR) + "/fuzz/corpus/Map/";
	const char* write = std::getenv("TORVIN_WRITE_SEEDS");
	for (const auto& [name, bytes] : seeds) {
		if (write && std::string(write) == "1") {
			std::ofstream(dir + name, std::ios::binary) << bytes;
			continue;
		}
		std::ifstream in(dir + name, std::ios::binary);
		ASSERT_TRUE(in.good()) << name;
		const std::string stored{ std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
		EXPECT_TRUE(stored == bytes) << name;
	}
}

}  // namespace
