// The Perlin generator's passes: what they write, their random draws, rivers
// on hand-made grids, cancellation and a checksum that pins the whole result
// of a seed.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <cstdint>
#include <string>
#include <vector>

#include "game/backend/map/generator/SimplePerlin.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/Tiles.h"
#include "support/LogCapture.h"
#include "types/Buffer.h"
#include "util/random/Random.h"

namespace {

using game::backend::map::generator::MapGenerator;
using game::backend::map::generator::SimplePerlin;
using game::backend::map::tile::Tile;
using game::backend::map::tile::Tiles;

constexpr uint16_t kRiver = MapGenerator::FEATURE_RIVER;
constexpr uint16_t kPerlinFungus = MapGenerator::FEATURE_XENOFUNGUS;
constexpr uint16_t kPerlinJungle = MapGenerator::FEATURE_JUNGLE;

std::vector<Tile*> AllTiles(Tiles& tiles) {
	return tiles.GetTilePointers(nullptr);
}

uint64_t Fnv1a(const std::string& bytes) {
	uint64_t hash = 14695981039346656037ull;
	for (const char c : bytes) {
		hash ^= static_cast<uint8_t>(c);
		hash *= 1099511628211ull;
	}
	return hash;
}

// Both passes and the base's shaping, the way a random map is made.
std::string Generate(const uint32_t seed, const uint32_t width, const uint32_t height) {
	util::random::Random random(seed);
	SimplePerlin generator(random);
	Tiles tiles(nullptr, width, height);
	generator.GenerateElevations(&tiles, nullptr, nullptr);
	generator.SetLandAmount(&tiles, 0.4f, nullptr);
	generator.NormalizeElevationsRange(&tiles, nullptr);
	generator.FixExtremeSlopes(&tiles, 650, nullptr);
	generator.GenerateDetails(&tiles, nullptr, nullptr);
	generator.SetFungusAmount(&tiles, 0.25f, nullptr);
	generator.SetMoistureAmount(&tiles, 0.5f, nullptr);
	generator.FixImpossibleTiles(&tiles, nullptr);
	return tiles.Serialize().ToString() + random.GetStateString();
}

// Land everywhere, no features.
void MakeLand(Tiles& tiles) {
	for (size_t x = 0; x < tiles.GetWidth(); x++) {
		*tiles.TopVertexAt(x, 0) = 100;
		*tiles.TopVertexAt(x, 1) = 100;
		*tiles.TopRightVertexAt(x) = 100;
	}
	for (Tile* t : AllTiles(tiles)) {
		t->elevation_data.bottom = 100;
	}
	for (Tile* t : AllTiles(tiles)) {
		t->Update();
	}
}

// A generator state whose next draws give the wanted Chance (2) outcomes.
util::random::Random WithFirstChances(const std::vector<bool>& chances) {
	for (uint32_t seed = 1;; seed++) {
		util::random::Random random(seed);
		util::random::Random probe(seed);
		bool fits = true;
		for (const bool chance : chances) {
			if (probe.Chance(2) != chance) {
				fits = false;
				break;
			}
		}
		if (fits) {
			return random;
		}
	}
}

int CountRivers(Tiles& tiles) {
	int count = 0;
	for (Tile* t : AllTiles(tiles)) {
		count += (t->features & kRiver) ? 1 : 0;
	}
	return count;
}

class SimplePerlinTest : public ::testing::Test {
protected:
	test::LogCapture log;
	util::random::Random random{ 4321 };
	SimplePerlin generator{ random };
};

TEST_F(SimplePerlinTest, Names) {
	EXPECT_EQ(generator.GetNamespace(), "MapGenerator::SimplePerlin::");
	EXPECT_EQ(generator.GetClassName(), "SimplePerlin");
}

TEST_F(SimplePerlinTest, ElevationsGiveValidLevelsAndFeatures) {
	Tiles tiles(nullptr, 32, 16);
	generator.GenerateElevations(&tiles, nullptr, nullptr);
	EXPECT_TRUE(log.Contains(
		"<MapGenerator::SimplePerlin::#" + std::to_string(generator.GetObjectId()) + "> Generating elevations ( 32 x 16 )"));
	int land = 0;
	for (Tile* t : AllTiles(tiles)) {
		EXPECT_GE(t->moisture, 1);
		EXPECT_LE(t->moisture, 3);
		EXPECT_GE(t->rockiness, 1);
		EXPECT_LE(t->rockiness, 3);
		if (t->features & kPerlinJungle) {
			EXPECT_EQ(t->moisture, 3);
		}
		// Fungus where the moisture noise is above 0.4, so only on rainy
		// tiles.
		if (t->features & kPerlinFungus) {
			EXPECT_EQ(t->moisture, 3);
		}
		EXPECT_EQ(t->features & ~(kPerlinJungle | kPerlinFungus), 0);
		// Smoothing averages values that the mapper put in [-2121, 10000].
		for (const int64_t* c : t->elevation.corners) {
			EXPECT_GE(*c, -2121);
			EXPECT_LE(*c, 10000);
		}
		land += t->is_water ? 0 : 1;
	}
	// Fresh elevations are mostly land; the driver shifts them afterwards.
	EXPECT_GT(land, 0);
}

TEST_F(SimplePerlinTest, DetailsPutRiversOnLandAndBonusesAnywhere) {
	Tiles tiles(nullptr, 64, 32);
	generator.GenerateElevations(&tiles, nullptr, nullptr);
	generator.GenerateDetails(&tiles, nullptr, nullptr);
	int bonuses = 0;
	for (Tile* t : AllTiles(tiles)) {
		if (t->features & kRiver) {
			EXPECT_FALSE(t->is_water);
		}
		EXPECT_LE(t->bonus, 3);
		bonuses += t->bonus ? 1 : 0;
	}
	EXPECT_GT(CountRivers(tiles), 0);
	// About one tile in 24.
	EXPECT_GT(bonuses, 1024 / 48);
	EXPECT_LT(bonuses, 1024 / 12);
}

TEST_F(SimplePerlinTest, RiverOfLengthOneMarksOneTileAndDrawsNothing) {
	Tiles tiles(nullptr, 8, 8);
	MakeLand(tiles);
	const auto state = random.GetState();
	generator.GenerateRiver(&tiles, tiles.At(4, 4), 1, 3, 1, nullptr);
	EXPECT_EQ(CountRivers(tiles), 1);
	EXPECT_TRUE(tiles.At(4, 4)->features & kRiver);
	EXPECT_EQ(random.GetState(), state);
}

TEST_F(SimplePerlinTest, RiverHeadingForACornerTakesTheEdgeBeside) {
	struct Case {
		uint8_t direction;
		int8_t turn;
		uint8_t position;
	};
	// S (6) with turn +1 goes SW (7); W (0) with turn -1 goes SW too; N (2)
	// with turn -1 goes NW (1); E (4) with turn +1 goes SE (5).
	for (const Case& c : { Case{ 6, 1, 7 }, Case{ 0, -1, 7 }, Case{ 2, -1, 1 }, Case{ 4, 1, 5 } }) {
		SCOPED_TRACE(static_cast<int>(c.direction));
		Tiles tiles(nullptr, 8, 8);
		MakeLand(tiles);
		// No wander; the branches that may follow go two positions aside,
		// onto corner neighbours, never onto the edge neighbour checked.
		util::random::Random r = WithFirstChances({ false });
		SimplePerlin g(r);
		Tile* start = tiles.At(4, 4);
		g.GenerateRiver(&tiles, start, 2, c.direction, c.turn, nullptr);
		EXPECT_TRUE(start->neighbours[c.position]->features & kRiver);
		EXPECT_FALSE(start->neighbours[c.direction]->features & kRiver);
	}
}

TEST_F(SimplePerlinTest, RiverNeverEntersWaterNorGrowsBeyondItsLength) {
	for (uint32_t seed = 1; seed <= 30; seed++) {
		SCOPED_TRACE(seed);
		Tiles tiles(nullptr, 40, 40);
		MakeLand(tiles);
		// A band of water across rows 20 and 21.
		for (Tile* t : AllTiles(tiles)) {
			if (t->y == 20 || t->y == 21) {
				t->is_water = true;
			}
		}
		util::random::Random r(seed);
		SimplePerlin g(r);
		g.GenerateRiver(&tiles, tiles.At(20, 10), 8, static_cast<uint8_t>(seed % 8), seed % 2 ? 1 : -1, nullptr);
		for (Tile* t : AllTiles(tiles)) {
			if (t->features & kRiver) {
				EXPECT_FALSE(t->is_water);
				// A step crosses one row along the course, two when a branch
				// takes a corner, so length 8 stays within 14 rows.
				EXPECT_LE(t->y > 10 ? t->y - 10 : 10 - t->y, 14u);
			}
		}
	}
}

TEST_F(SimplePerlinTest, HasRiverNeighbourIgnoresTheTileComingFrom) {
	Tiles tiles(nullptr, 8, 8);
	Tile* tile = tiles.At(4, 4);
	EXPECT_FALSE(SimplePerlin::HasRiverNeighbour(tile->W, tile));
	tile->W->features = kRiver;
	EXPECT_FALSE(SimplePerlin::HasRiverNeighbour(tile->W, tile));
	EXPECT_TRUE(SimplePerlin::HasRiverNeighbour(tile->E, tile));
	tile->features = kRiver;
	EXPECT_FALSE(generator.TryGenerateRiver(&tiles, tile, 8, 1, 1, nullptr));
	tile->features = 0;
	tile->is_water = true;
	EXPECT_FALSE(generator.TryGenerateRiver(&tiles, tile, 8, 1, 1, nullptr));
	EXPECT_FALSE(tile->features & kRiver);
}

TEST_F(SimplePerlinTest, RaisedFlagStopsBothPasses) {
	const std::atomic<bool> cancel{ true };
	Tiles tiles(nullptr, 32, 16);
	const std::string before = tiles.Serialize().ToString();
	generator.GenerateElevations(&tiles, nullptr, &cancel);
	// Only the noise seed is drawn.
	util::random::Random reference(4321);
	reference.Next();
	EXPECT_EQ(random.GetState(), reference.GetState());
	EXPECT_EQ(tiles.Serialize().ToString(), before);

	generator.GenerateDetails(&tiles, nullptr, &cancel);
	int touched = 0;
	for (Tile* t : AllTiles(tiles)) {
		touched += (t->features || t->bonus) ? 1 : 0;
	}
	EXPECT_LE(touched, 1);
}

TEST_F(SimplePerlinTest, FlagRaisedFromAnotherThreadStopsGeneration) {
	std::atomic<bool> cancel{ false };
	Tiles tiles(nullptr, 180, 90);
	std::atomic<bool> started{ false };
	// The loader text is not used by the passes; the flag is raised once
	// the first tile has its elevation.
	std::thread canceller([&]() {
		while (!started.load()) {
			std::this_thread::yield();
		}
		cancel.store(true);
	});
	started.store(true);
	generator.GenerateElevations(&tiles, nullptr, &cancel);
	canceller.join();
	EXPECT_TRUE(cancel.load());
	// Stopped long before the level pass ran over the whole grid.
	int levelled = 0;
	for (Tile* t : AllTiles(tiles)) {
		levelled += t->moisture ? 1 : 0;
	}
	EXPECT_LT(levelled, 8100);
}

TEST_F(SimplePerlinTest, SameSeedSameMap) {
	const std::string a = Generate(77, 32, 16);
	EXPECT_EQ(a, Generate(77, 32, 16));
	EXPECT_NE(a, Generate(78, 32, 16));
}

TEST_F(SimplePerlinTest, ChecksumOfASmallMapIsStable) {
	EXPECT_EQ(Fnv1a(Generate(1, 16, 8)), 6843470025397443924ull);
	EXPECT_EQ(Fnv1a(Generate(123456789, 24, 12)), 12904970335894389430ull);
}

}  // namespace
