// The surface passes as a whole map run shows them: the textures each tile
// gets, the tints of the land and water layers, and the refusal of values
// no tile may hold.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

#include "../MapWorld.h"
#include "LandAndSea.h"
#include "game/backend/Game.h"
#include "game/backend/Random.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/MapState.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileState.h"
#include "game/backend/map/tile/Tiles.h"
#include "types/Buffer.h"
#include "types/mesh/Data.h"
#include "types/mesh/Render.h"
#include "types/texture/Texture.h"

namespace {

using game::backend::map::Map;
using game::backend::map::MR_OK;
using game::backend::map::tile::Tile;
using game::backend::map::tile::TileState;

class SurfacePassesTest : public ::testing::Test {
protected:
	SurfacePassesTest() {
		game.Start();
		game.GetRandom()->SetState({ 5, 6, 7, 8 });
		types::Buffer buffer(test::LandAndSeaTiles());
		map = std::make_unique<Map>(&game);
		EXPECT_EQ(map->UnserializeTiles(&buffer), MR_OK);
	}
	~SurfacePassesTest() override {
		Release();
		map.reset();
		game.Stop();
	}

	// What the game core does with the render data it takes over.
	void Release() {
		delete map->GetTerrainTexture();
		delete map->GetTerrainMesh();
		delete map->GetTerrainDataMesh();
		map->ReleaseTerrainObjects();
	}

	test::MapWorld world;
	game::backend::Game game;
	std::unique_ptr<Map> map;
	std::atomic<bool> cancel{ false };
};

TEST_F(SurfacePassesTest, TexturesAndTints) {
	Tile* inland_river = map->GetTile(2, 2);
	inland_river->features = 0x1;
	// The textures the passes draw from stay for this test to look at.
	map->KeepFullForm();
	ASSERT_EQ(map->Initialize(cancel), MR_OK);

	for (Tile* tile : map->GetTiles()->GetTilePointers(nullptr)) {
		const TileState* ts = map->GetTileState(tile);
		ASSERT_NE(ts->moisture_texture, nullptr);
		EXPECT_EQ(ts->moisture_texture->GetFilename(), "MoistureOriginal");
		const auto& water = ts->layers[game::backend::map::tile::LAYER_WATER_SURFACE].colors;
		const auto& land = ts->layers[game::backend::map::tile::LAYER_LAND].colors;
		if (tile->is_water) {
			// Deep water, away from the coast: the deepest tint.
			if (tile->x == 8 || tile->x == 9) {
				EXPECT_EQ(water.center, types::Color(0.6f, 0.6f, 0.8f, 0.5f)) << tile->x << "x" << tile->y;
			}
			EXPECT_EQ(land.left, types::Color(0.0f, 0.2f, 0.5f, 1.0f));
		}
		else if (!ts->has_water) {
			// No water drawn: the tints Prepare left.
			EXPECT_EQ(water.center, types::Color(1.0f, 1.0f, 1.0f, 1.0f)) << tile->x << "x" << tile->y;
			EXPECT_EQ(land.center, types::Color(1.0f, 1.0f, 1.0f, 1.0f));
		}
	}
	// A river inland keeps no copy of its river cell; one at the coast does.
	ASSERT_FALSE(map->GetTileState(inland_river)->has_water);
	EXPECT_EQ(map->GetTileState(inland_river)->river_texture, nullptr);
	Tile* coast = map->GetTile(5, 1);
	coast->features = 0x1;
	Release();
	ASSERT_EQ(map->Initialize(cancel), MR_OK);
	ASSERT_TRUE(map->GetTileState(coast)->has_water);
	ASSERT_NE(map->GetTileState(coast)->river_texture, nullptr);
	EXPECT_EQ(map->GetTileState(coast)->river_texture->GetFilename(), "RiverOriginal");
}

TEST_F(SurfacePassesTest, TheTexturesDrawnFromGoOnceRead) {
	Tile* coast = map->GetTile(5, 1);
	coast->features = 0x1;
	ASSERT_EQ(map->Initialize(cancel), MR_OK);
	ASSERT_TRUE(map->GetTileState(coast)->has_water);
	for (Tile* tile : map->GetTiles()->GetTilePointers(nullptr)) {
		EXPECT_EQ(map->GetTileState(tile)->moisture_texture, nullptr) << tile->x << "x" << tile->y;
		EXPECT_EQ(map->GetTileState(tile)->river_texture, nullptr) << tile->x << "x" << tile->y;
	}
	// The full form needs them, and says so.
	try {
		map->Serialize();
		FAIL();
	} catch (const std::runtime_error& e) {
		EXPECT_STREQ(e.what(), "map keeps no full form: its moisture and river textures went once the passes had read them");
	}
	// Another run of the passes makes them again.
	Release();
	map->KeepFullForm();
	ASSERT_EQ(map->Initialize(cancel), MR_OK);
	EXPECT_NE(map->GetTileState(coast)->river_texture, nullptr);
	EXPECT_NE(map->GetTileState(coast)->moisture_texture, nullptr);
	EXPECT_NO_THROW(map->Serialize());
}

TEST_F(SurfacePassesTest, EveryTerrainKindPaints) {
	// Dunes, rocks, jungle, farms, forest, fungus, roads and mag tubes on
	// land and fungus on water all find their cells.
	uint16_t n = 0;
	for (Tile* tile : map->GetTiles()->GetTilePointers(nullptr)) {
		tile->rockiness = static_cast<uint8_t>(n % 4);
		tile->moisture = static_cast<uint8_t>(1 + n % 3);
		tile->features = static_cast<uint16_t>((n % 2 ? 0x4 : 0x8) | (n % 5 == 0 ? 0x4000 : 0) | (n % 3 == 0 ? 1 : 0));
		tile->terraforming = static_cast<uint16_t>(1u << (n % 5)) | 0x1;
		n++;
	}
	EXPECT_EQ(map->Initialize(cancel), MR_OK);
}

TEST_F(SurfacePassesTest, ValuesOutOfRangeAreRefused) {
	map->GetTile(2, 2)->moisture = 4;
	try {
		map->Initialize(cancel);
		FAIL();
	} catch (const std::runtime_error& e) {
		EXPECT_STREQ(e.what(), "invalid moisture value");
	}
	EXPECT_TRUE(world.Logged("tile moisture overflow ( 4 > 3 ) at 2x2"));
	map->GetTile(2, 2)->moisture = 2;
	map->GetTile(2, 2)->rockiness = 4;
	Release();
	try {
		map->Initialize(cancel);
		FAIL();
	} catch (const std::runtime_error& e) {
		EXPECT_STREQ(e.what(), "invalid rockiness value");
	}
}

}  // namespace
