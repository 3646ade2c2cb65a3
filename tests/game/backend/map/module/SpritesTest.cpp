// The terrain sprites on hand-made tiles of an initialised map: which
// sprites a tile shows and in what order, their cells, actor keys and
// depths, where they stand, the random draws they take, the actors that
// tiles share, and what a second run gives up and places.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "../MapWorld.h"
#include "LandAndSea.h"
#include "game/backend/Game.h"
#include "game/backend/Random.h"
#include "game/backend/map/Consts.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/MapState.h"
#include "game/backend/map/module/Sprites.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileState.h"
#include "game/backend/map/tile/Tiles.h"
#include "types/Buffer.h"
#include "types/mesh/Data.h"
#include "types/mesh/Render.h"
#include "types/texture/Texture.h"
#include "util/random/Random.h"

namespace {

using game::backend::map::cell_t;
using game::backend::map::Map;
using game::backend::map::MR_OK;
using game::backend::map::module::Sprites;
using game::backend::map::tile::Tile;
using game::backend::map::tile::TileState;

// The first four are bits of a tile's `features`, the rest bits of its `terraforming`. The two
// masks reuse values, so each constant must go to the right argument: 0x10 is uranium in one and a
// soil enricher in the other, and 0x40 a unity pod or a mine.
constexpr uint16_t kMonolith = 0x2;
constexpr uint16_t kUranium = 0x10;
constexpr uint16_t kGeothermal = 0x20;
constexpr uint16_t kUnityPod = 0x40;
constexpr uint16_t kFarm = 0x8;
constexpr uint16_t kSoilEnricher = 0x10;
constexpr uint16_t kSolar = 0x20;
constexpr uint16_t kMine = 0x40;
constexpr uint16_t kCondenser = 0x80;
constexpr uint16_t kEchelonMirror = 0x100;
constexpr uint16_t kThermalBorehole = 0x200;
constexpr uint16_t kSensor = 0x400;
constexpr uint16_t kBunker = 0x800;
constexpr uint16_t kAirbase = 0x1000;

// Initialises a map that has nothing to show, then calls the Sprites pass directly on single
// tiles. The map's tables of actors and instances, its queues and its id counter build up over the
// calls of one test, which is why the counts below are running totals.
class SpritesTest : public ::testing::Test {
protected:
	SpritesTest() {
		game.Start();
		game.GetRandom()->SetState({ 3, 1, 4, 1 });
		types::Buffer buffer(test::LandAndSeaTiles());
		map = std::make_unique<Map>(&game);
		EXPECT_EQ(map->UnserializeTiles(&buffer), MR_OK);
		EXPECT_EQ(map->Initialize(cancel), MR_OK);
		// The tiles carry no bonus, features or terraforming, so initialisation registers no actor
		// and the totals start from zero.
		EXPECT_TRUE(map->GetSpriteActors().empty());
		// The pass is found by position, as the second module of the second post group. If it
		// moves, this index must follow: `at` throws when there is no such entry, and the cast
		// gives null for a module of another type.
		sprites = dynamic_cast<Sprites*>(map->GetPostModules().at(1).at(1));
	}
	~SpritesTest() override {
		// The render objects are deleted while the map can still hand out their pointers, and the
		// map goes before the game it was built on stops.
		delete map->GetTerrainTexture();
		delete map->GetTerrainMesh();
		delete map->GetTerrainDataMesh();
		map->ReleaseTerrainObjects();
		map.reset();
		game.Stop();
	}

	// An inland land tile and a deep water tile.
	Tile* Land() const { return map->GetTile(2, 2); }
	Tile* Water() const { return map->GetTile(9, 3); }

	// Runs the pass on the tile with these values.
	const std::vector<TileState::tile_sprite_t>& Run(
		Tile* tile, uint8_t bonus, uint16_t features, uint16_t terraforming, uint8_t moisture = 2) {
		// All four values are overwritten, so nothing from an earlier call stays on the tile.
		// Moisture falls back to 2 when a case does not name it.
		tile->bonus = bonus;
		tile->features = features;
		tile->terraforming = terraforming;
		tile->moisture = moisture;
		TileState* ts = map->GetTileState(tile);
		sprites->Run(tile, ts, map->GetMapState());
		// This refers to the tile state's own list, which the next call on the same tile replaces.
		// Tests that need the result later copy it.
		return ts->sprites;
	}
	static std::vector<std::string> Names(const std::vector<TileState::tile_sprite_t>& placed) {
		std::vector<std::string> names;
		for (const auto& sprite : placed) {
			names.push_back(sprite.name);
		}
		return names;
	}

	test::MapWorld world;
	game::backend::Game game;
	std::unique_ptr<Map> map;
	Sprites* sprites = nullptr;
	std::atomic<bool> cancel{ false };
};

TEST_F(SpritesTest, MonolithKeyDepthAndPlace) {
	ASSERT_NE(sprites, nullptr);
	const auto placed = Run(Land(), 0, kMonolith, 0);
	ASSERT_EQ(placed.size(), 1u);
	// The key contains the cell, so one name with two different cells makes two actors. The depth
	// is not part of it.
	const std::string key = "Terrain_Monolith [ 304 0 ] [ 100 62 ]";
	EXPECT_EQ(placed[0].actor, key);
	EXPECT_EQ(placed[0].name, "Monolith");
	EXPECT_EQ(placed[0].tex_coords, (cell_t{ 304, 0 }));
	const auto& actor = map->GetSpriteActors().at(key);
	EXPECT_EQ(actor.name, "Monolith");
	EXPECT_EQ(actor.tex_coords, (cell_t{ 304, 0 }));
	EXPECT_FLOAT_EQ(actor.z_index, 0.036f);
	// A new actor is entered in the table and also queued for adding.
	EXPECT_EQ(map->GetSpriteActorsToAdd().count(key), 1u);

	// On the middle of the land surface, y negated; a water tile's stands on
	// the flat overlay at sea level.
	const TileState* ts = map->GetTileState(Land());
	const auto& instance = map->GetSpriteInstances().at(placed[0].instance_id);
	EXPECT_EQ(instance.actor, key);
	EXPECT_FLOAT_EQ(instance.position.x, ts->coord.x);
	EXPECT_FLOAT_EQ(instance.position.y, -ts->coord.y);
	// The height is the elevation divided by 1750, plus 2: land at 800 stands at about 2.457.
	EXPECT_FLOAT_EQ(instance.position.z, 800.0f / 1750.0f + 2.0f);
	const auto water = Run(Water(), 0, kMonolith, 0);
	ASSERT_EQ(water.size(), 1u);
	const auto& at_sea = map->GetSpriteInstances().at(water[0].instance_id);
	EXPECT_FLOAT_EQ(at_sea.position.x, map->GetTileState(Water())->coord.x);
	// The sea bed does not count. By the land formula, -2500 would put the sprite at about 0.571.
	EXPECT_FLOAT_EQ(at_sea.position.z, 2.0f);
}

TEST_F(SpritesTest, WhatATileShowsAndInWhatOrder) {
	const uint16_t all_terraforming = kFarm | kSoilEnricher | kSolar | kMine | kCondenser | kEchelonMirror |
		kThermalBorehole | kSensor | kBunker | kAirbase;
	// `names` is in placement order, which does not follow the bit values: Airbase, 0x1000, comes
	// before Sensor, 0x400. Features are split as well: uranium comes before the terraforming,
	// while the monolith and the unity pod come after the farm or the bunker.
	const struct {
		bool water;
		uint8_t bonus;
		uint16_t features;
		uint16_t terraforming;
		std::vector<std::string> names;
	} cases[] = {
		// Solar before farm on land, farm first on water.
		{ false, 0, 0, kFarm | kSolar | kMine, { "SolarLand", "FarmLand", "MineLand" } },
		{ true, 0, 0, kFarm | kSolar | kMine, { "FarmSea", "SolarSea", "MineSea" } },
		{ false, 2, kMonolith, kFarm, { "EnergyBonusLand", "FarmLand", "Monolith" } },
		{ true, 3, kGeothermal | kMonolith, kSensor, { "Geothermal", "MineralsBonusSea", "Monolith", "Sensor" } },
		{ false, 1, kUranium | kUnityPod, kBunker | kSensor,
			{ "NutrientBonusLand", "Uranium", "Sensor", "Bunker", "UnityPodLand" } },
		{ true, 0, kUnityPod, 0, { "UnityPodSea" } },
		{ false, 0, 0, all_terraforming,
			{ "Condenser", "SolarLand", "FarmLand", "SoilEnricher", "MineLand", "EchelonMirror", "ThermalBorehole",
				"Airbase", "Sensor", "Bunker" } },
		// What a water tile never shows, and geothermal on land.
		{ true, 0, kUranium, kCondenser | kEchelonMirror | kThermalBorehole | kAirbase | kBunker | kSoilEnricher,
			{} },
		{ false, 0, kGeothermal, 0, {} },
		// Bonus values beyond the three resources.
		{ false, 4, 0, 0, {} },
		{ true, 255, 0, 0, {} },
	};
	// The cases share two tiles. Each call replaces the tile's list, so the names compared belong
	// to the current case alone.
	for (const auto& c : cases) {
		const auto placed = Run(c.water ? Water() : Land(), c.bonus, c.features, c.terraforming);
		EXPECT_EQ(Names(placed), c.names) << c.water << " " << int(c.bonus) << " " << c.features << " "
										  << c.terraforming;
	}
}

TEST_F(SpritesTest, ConsecutiveIdsAndOneDrawPerChoice) {
	const uint64_t next = map->GetNextSpriteInstanceId();
	util::random::Random reference(0);
	// The reference starts from the game's state and repeats the draws the pass is expected to
	// make. Equal states afterwards show that the pass drew as often as expected, so the reference
	// must draw in the same order.
	reference.SetState(game.GetRandom()->GetState());
	const auto placed = Run(Land(), 2, kMonolith, kFarm);
	ASSERT_EQ(placed.size(), 3u);
	for (size_t i = 0; i < 3; i++) {
		// Ids are handed out in placement order, starting from the map's counter.
		EXPECT_EQ(placed[i].instance_id, next + i);
		EXPECT_EQ(map->GetSpriteInstancesToAdd().at(next + i).actor, placed[i].actor);
	}
	EXPECT_EQ(map->GetNextSpriteInstanceId(), next + 3);
	// The energy cell takes the one draw.
	const cell_t energy[2] = { { 203, 379 }, { 304, 379 } };
	// Both bounds are included, so this picks index 0 or 1.
	EXPECT_EQ(placed[0].tex_coords, energy[reference.GetUInt(0, 1)]);
	// One draw for three sprites: the monolith and the farm took none.
	EXPECT_EQ(game.GetRandom()->GetState(), reference.GetState());

	// A unity pod picks one of three cells; the farm's cell follows the
	// moisture and draws nothing.
	const cell_t pods[3] = { { 519, 379 }, { 721, 379 }, { 923, 379 } };
	const auto pod = Run(Land(), 0, kUnityPod, 0);
	EXPECT_EQ(pod.at(0).tex_coords, pods[reference.GetUInt(0, 2)]);
	for (uint8_t moisture = 0; moisture < 4; moisture++) {
		const auto farm = Run(Land(), 0, 0, kFarm | kSoilEnricher, moisture);
		ASSERT_EQ(farm.size(), 2u);
		// The column belongs to the kind of sprite and the row to the moisture, 63 pixels apart:
		// 453, 516, 579 and 642 for moisture 0 to 3.
		EXPECT_EQ(farm[0].tex_coords, (cell_t{ 923, 453 + 63u * moisture })) << int(moisture);
		EXPECT_EQ(farm[1].tex_coords, (cell_t{ 822, 453 + 63u * moisture })) << int(moisture);
	}
	// Unchanged since the pod's draw, so the four farm runs drew nothing.
	EXPECT_EQ(game.GetRandom()->GetState(), reference.GetState());
}

TEST_F(SpritesTest, TilesShareActors) {
	Run(Land(), 0, kMonolith, 0);
	Run(map->GetTile(4, 2), 0, kMonolith, 0);
	EXPECT_EQ(map->GetSpriteActors().size(), 1u);
	EXPECT_EQ(map->GetSpriteActorsToAdd().size(), 1u);
	// Each tile has an instance of its own, and both refer to the one actor.
	EXPECT_EQ(map->GetSpriteInstances().size(), 2u);
	EXPECT_EQ(map->GetTileState(Land())->sprites[0].actor, map->GetTileState(map->GetTile(4, 2))->sprites[0].actor);

	// The first registration's values stay; another cell is another actor.
	const std::string key = map->GetTerrainSpriteActor("Monolith", { 304, 0 }, 0.5f);
	// The key matches the registered monolith, so the depth of 0.5 passed here is ignored and
	// 0.036 stays.
	EXPECT_FLOAT_EQ(map->GetSpriteActors().at(key).z_index, 0.036f);
	EXPECT_NE(map->GetTerrainSpriteActor("NutrientBonusLand", { 203, 253 }, 0.004f),
		map->GetTerrainSpriteActor("NutrientBonusLand", { 304, 253 }, 0.004f));
	// The monolith and the two bonus cells. Asking for a key registers the actor, even though no
	// tile shows it.
	EXPECT_EQ(map->GetSpriteActors().size(), 3u);
}

TEST_F(SpritesTest, SecondRunGivesUpTheOldInstances) {
	const auto first = Run(Land(), 1, kMonolith, 0);
	ASSERT_EQ(first.size(), 2u);
	const uint64_t next = map->GetNextSpriteInstanceId();
	const auto second = Run(Land(), 1, kMonolith, 0);
	ASSERT_EQ(second.size(), 2u);
	// Ids are not reused: the same sprites on the same tile get the next two numbers.
	EXPECT_EQ(second[0].instance_id, next);
	EXPECT_EQ(second[1].instance_id, next + 1);
	// A reference to the live queue, so the later run is visible through it too.
	const auto& removed = map->GetSpriteInstancesToRemove();
	EXPECT_EQ(removed.size(), 2u);
	// The queue maps an instance id to its actor key, so a removal tells which actor the instance
	// belonged to.
	EXPECT_EQ(removed.at(first[0].instance_id), first[0].actor);
	EXPECT_EQ(removed.at(first[1].instance_id), first[1].actor);
	// The tables keep what was given up.
	EXPECT_EQ(map->GetSpriteInstances().size(), 4u);
	// Two from each run: giving up an instance does not take it out of the adding queue either.
	EXPECT_EQ(map->GetSpriteInstancesToAdd().size(), 4u);

	// A tile that shows nothing only queues its old instances.
	const size_t actors = map->GetSpriteActors().size();
	EXPECT_TRUE(Run(Land(), 0, 0, 0).empty());
	// The two instances of the second run join the two of the first. Nothing new is placed, so the
	// tables and the id counter stay as they were.
	EXPECT_EQ(removed.size(), 4u);
	EXPECT_EQ(map->GetSpriteInstances().size(), 4u);
	EXPECT_EQ(map->GetSpriteActors().size(), actors);
	EXPECT_EQ(map->GetNextSpriteInstanceId(), next + 2);
}

TEST_F(SpritesTest, InitializationPlacesTheSprites) {
	Land()->features = kMonolith;
	Water()->bonus = 1;
	// The constructor's initialisation already made render objects. They are released before the
	// second one makes new ones, which the destructor then deletes.
	delete map->GetTerrainTexture();
	delete map->GetTerrainMesh();
	delete map->GetTerrainDataMesh();
	map->ReleaseTerrainObjects();
	ASSERT_EQ(map->Initialize(cancel), MR_OK);
	EXPECT_EQ(Names(map->GetTileState(Land())->sprites), std::vector<std::string>{ "Monolith" });
	EXPECT_EQ(Names(map->GetTileState(Water())->sprites), std::vector<std::string>{ "NutrientBonusSea" });
	// One per changed tile: the first initialisation placed none, and the other tiles still have
	// nothing to show.
	EXPECT_EQ(map->GetSpriteInstances().size(), 2u);
}

}  // namespace
