// The whole-grid terrain operations on small grids with values worked out by
// hand, the amounts they reach, their random draws and their cancellation.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/backend/map/generator/MapGenerator.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/Tiles.h"
#include "support/LogCapture.h"
#include "types/Buffer.h"
#include "util/random/Random.h"

namespace {

using game::backend::map::generator::MapGenerator;
using game::backend::map::tile::Tile;
using game::backend::map::tile::Tiles;

constexpr uint16_t kFungus = MapGenerator::FEATURE_XENOFUNGUS;
constexpr uint16_t kJungle = MapGenerator::FEATURE_JUNGLE;

// The base with empty passes, to reach the shared operations.
class Generator : public MapGenerator {
public:
	using MapGenerator::MapGenerator;
	void GenerateElevations(Tiles*, const game::backend::settings::MapSettings*, cancel_t) override {}
	void GenerateDetails(Tiles*, const game::backend::settings::MapSettings*, cancel_t) override {}
};

std::vector<Tile*> All(Tiles& tiles) {
	return tiles.GetTilePointers(nullptr);
}

void UpdateAll(Tiles& tiles) {
	for (Tile* t : All(tiles)) {
		t->Update();
	}
}

// Every stored elevation value, tiles' own then the edge values.
std::vector<int64_t> Values(Tiles& tiles) {
	std::vector<int64_t> values;
	for (Tile* t : All(tiles)) {
		values.push_back(t->elevation_data.center);
		values.push_back(t->elevation_data.bottom);
	}
	for (size_t x = 0; x < tiles.GetWidth(); x++) {
		values.push_back(*tiles.TopVertexAt(x, 0));
		values.push_back(*tiles.TopVertexAt(x, 1));
		values.push_back(*tiles.TopRightVertexAt(x));
	}
	return values;
}

// Varied corners in [-1000, 1000] from a fixed formula, and a valid
// moisture on every tile.
void Fill(Tiles& tiles) {
	int64_t next = 17;
	const auto value = [&next]() {
		next = (next * 7919 + 104729) % 2001;
		return next - 1000;
	};
	for (size_t x = 0; x < tiles.GetWidth(); x++) {
		*tiles.TopVertexAt(x) = value();
		*tiles.TopRightVertexAt(x) = value();
	}
	for (Tile* t : All(tiles)) {
		t->elevation_data.bottom = value();
		t->moisture = static_cast<uint8_t>(1 + (t->x + t->y) % 3);
	}
	UpdateAll(tiles);
}

util::random::state_t After(const uint32_t seed, const int steps) {
	util::random::Random reference(seed);
	for (int i = 0; i < steps; i++) {
		reference.Next();
	}
	return reference.GetState();
}

std::string Bytes(Tiles& tiles) {
	return tiles.Serialize().ToString();
}

// Four tiles in two rows of a 4 x 2 grid would share corners across rows;
// one row of two tiles keeps the cases small: tile (0, 0) has left
// TopRight(2), top Top(0), right TopRight(0), bottom its own; tile (2, 0)
// has left TopRight(0), top Top(2), right TopRight(2), bottom its own.
struct Row {
	Tiles tiles{ nullptr, 4, 1 };
	Tile* a = tiles.At(0, 0);
	Tile* b = tiles.At(2, 0);

	void Set(int64_t a_left, int64_t a_top, int64_t a_right, int64_t a_bottom, int64_t b_top, int64_t b_bottom) {
		*a->elevation.left = a_left;
		*a->elevation.top = a_top;
		*a->elevation.right = a_right;
		*a->elevation.bottom = a_bottom;
		*b->elevation.top = b_top;
		*b->elevation.bottom = b_bottom;
		UpdateAll(tiles);
	}
	std::vector<int64_t> Corners() const {
		return { *a->elevation.left, *a->elevation.top, *a->elevation.right, *a->elevation.bottom, *b->elevation.top,
			*b->elevation.bottom };
	}
};

class MapGeneratorTest : public ::testing::Test {
protected:
	test::LogCapture log;
	util::random::Random random{ 1234 };
	Generator generator{ random };
};

TEST_F(MapGeneratorTest, NamesAndSharedCorners) {
	EXPECT_EQ(generator.GetNamespace(), "MapGenerator::");
	Row row;
	EXPECT_EQ(row.a->elevation.left, row.b->elevation.right);
	EXPECT_EQ(row.a->elevation.right, row.b->elevation.left);
}

TEST_F(MapGeneratorTest, SmoothTerrainMovesCornersHalfwayToTheCentre) {
	struct Case {
		const char* name;
		bool land;
		bool water;
		std::vector<int64_t> start;  // a left, top, right, bottom; b top, bottom
		std::vector<int64_t> corners;
		int64_t a_center;
		int64_t b_center;
	};
	const std::vector<Case> cases = {
		// a: centre 250, corners 175 225 275 325; b then sees left 275 and
		// right 175: centre (275 + 0 + 175 - 100) / 4 = 87.
		{ "both", true, true, { 100, 200, 300, 400, 0, -100 }, { 131, 225, 181, 325, 43, -6 }, 250, 87 },
		// Land is left alone.
		{ "water only, all land", false, true, { 100, 200, 300, 400, 0, -100 }, { 100, 200, 300, 400, 0, -100 }, 250,
			75 },
		// b is water (centre -50): it pulls the corners it shares with a,
		// whose centre stays as it was computed.
		{ "water moves land corners", false, true, { 100, 200, 300, 400, -500, -100 }, { 25, 200, 125, 400, -275, -75 },
			250, -50 },
		// Negative halves round toward zero.
		{ "land only", true, false, { -3, -3, -3, -3, -3, 5 }, { -3, -3, -3, -3, -3, 5 }, -3, -1 },
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Row row;
		row.Set(c.start[0], c.start[1], c.start[2], c.start[3], c.start[4], c.start[5]);
		generator.SmoothTerrain(&row.tiles, c.land, c.water, nullptr);
		EXPECT_EQ(row.Corners(), c.corners);
		EXPECT_EQ(*row.a->elevation.center, c.a_center);
		EXPECT_EQ(*row.b->elevation.center, c.b_center);
	}
	EXPECT_EQ(random.GetState(), After(1234, 0));
}

TEST_F(MapGeneratorTest, LandSmoothingRoundsNegativeHalvesTowardZero) {
	Row row;
	// b: corners -3, 5, -3, 5 (left and right are a's), centre 1, land.
	row.Set(-3, -3, -3, -3, 5, 5);
	generator.SmoothTerrain(&row.tiles, true, false, nullptr);
	// a is water and untouched; b: (1 - 3) / 2 = -1, (1 + 5) / 2 = 3.
	EXPECT_EQ(row.Corners(), (std::vector<int64_t>{ -1, -3, -1, -3, 3, 3 }));
}

TEST_F(MapGeneratorTest, AmountsCountTilesOverTheTileCount) {
	Tiles tiles(nullptr, 4, 4);  // 8 tiles
	const std::vector<int64_t> centres = { -20, -10, 0, 0, 5, 10, 20, 30 };
	const std::vector<uint8_t> moisture = { 1, 1, 2, 2, 2, 3, 3, 3 };
	const auto all = All(tiles);
	for (size_t i = 0; i < all.size(); i++) {
		all[i]->elevation_data.center = centres[i];
		all[i]->moisture = moisture[i];
		all[i]->features = i % 4 == 0 ? kFungus : kJungle;
	}
	const std::vector<std::pair<int64_t, float>> land = { { 0, 0.5f }, { 1, 0.75f }, { 11, 0.875f }, { 21, 1.0f },
		{ -5, 0.375f }, { -30, 0.0f } };
	for (const auto& [shift, amount] : land) {
		EXPECT_FLOAT_EQ(generator.GetLandAmount(&tiles, shift, nullptr), amount) << shift;
	}
	EXPECT_FLOAT_EQ(generator.GetFungusAmount(&tiles, nullptr), 0.25f);
	EXPECT_FLOAT_EQ(generator.GetMoistureAmount(&tiles, nullptr), 4.5f / 8);

	all[3]->moisture = 0;
	EXPECT_THROW(generator.GetMoistureAmount(&tiles, nullptr), std::runtime_error);
	all[3]->moisture = 4;
	try {
		generator.SetMoistureAmount(&tiles, 0.5f, nullptr);
		FAIL();
	}
	catch (const std::runtime_error& e) {
		EXPECT_STREQ(e.what(), "unknown moisture value");
	}
}

TEST_F(MapGeneratorTest, FixImpossibleTilesKeepsJungleOnRainyTilesOnly) {
	Tiles tiles(nullptr, 4, 2);
	const auto all = All(tiles);
	for (size_t i = 0; i < all.size(); i++) {
		all[i]->moisture = static_cast<uint8_t>(i);
		all[i]->features = kJungle | kFungus;
	}
	generator.FixImpossibleTiles(&tiles, nullptr);
	for (size_t i = 0; i < all.size(); i++) {
		EXPECT_EQ(all[i]->features, i == 3 ? (kJungle | kFungus) : kFungus) << i;
	}
}

TEST_F(MapGeneratorTest, TilesInRandomOrderIsOneShuffleOfTheGridOrder) {
	Tiles tiles(nullptr, 8, 6);
	auto order = generator.GetTilesInRandomOrder(&tiles, nullptr);
	EXPECT_EQ(random.GetState(), After(1234, 1));
	auto expected = All(tiles);
	util::random::Random reference(1234);
	reference.Shuffle(expected);
	EXPECT_EQ(order, expected);
}

TEST_F(MapGeneratorTest, RaiseAllTilesByChangesEveryValueOnce) {
	Tiles tiles(nullptr, 8, 6);
	Fill(tiles);
	std::vector<int64_t> expected_corners;
	for (Tile* t : All(tiles)) {
		for (const int64_t* c : t->elevation.corners) {
			expected_corners.push_back(*c + 250);
		}
	}
	generator.RaiseAllTilesBy(&tiles, 250, nullptr);
	std::vector<int64_t> corners;
	for (Tile* t : All(tiles)) {
		const auto& c = t->elevation.corners;
		for (const int64_t* corner : c) {
			corners.push_back(*corner);
		}
		// Recomputed, not shifted: the mean rounds toward zero.
		EXPECT_EQ(*t->elevation.center, (*c[0] + *c[1] + *c[2] + *c[3]) / 4);
	}
	EXPECT_EQ(corners, expected_corners);
	EXPECT_EQ(random.GetState(), After(1234, 1));
	EXPECT_TRUE(log.Contains("<MapGenerator::#" + std::to_string(generator.GetObjectId()) + "> Raising all tiles by 250"));
}

TEST_F(MapGeneratorTest, MultiplyAllTilesByTruncatesOwnValuesAndKeepsEdges) {
	struct Case {
		int64_t value;
		float factor;
		int64_t expected;
	};
	const std::vector<Case> cases = {
		{ 7, 0.5f, 3 }, { -7, 0.5f, -3 }, { 1000, 1.5f, 1500 }, { 3, 1.0f, 3 }, { -3500, 0.3f, -1050 }, { 10, 0.0f, 0 },
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.value);
		Row row;
		row.Set(c.value, c.value, c.value, c.value, c.value, c.value);
		generator.MultiplyAllTilesBy(&row.tiles, c.factor, nullptr);
		// The bottoms are the tiles' own; left, top and right of a and b's
		// top are edge values.
		EXPECT_EQ(row.Corners(), (std::vector<int64_t>{ c.value, c.value, c.value, c.expected, c.value, c.expected }));
		EXPECT_EQ(*row.a->elevation.center, (3 * c.value + c.expected) / 4);
	}
	Tiles tiles(nullptr, 8, 6);
	Fill(tiles);
	const auto before = Values(tiles);
	generator.MultiplyAllTilesBy(&tiles, 1.0f, nullptr);
	EXPECT_EQ(Values(tiles), before);
	EXPECT_EQ(random.GetState(), After(1234, 0));
}

TEST_F(MapGeneratorTest, ElevationsRangeAlwaysIncludesZero) {
	Row row;
	row.Set(10, 20, 30, 40, 50, 60);
	auto range = generator.GetElevationsRange(&row.tiles, nullptr);
	EXPECT_EQ(range.min, 0);
	EXPECT_EQ(range.max, 60);
	row.Set(-10, -20, -30, -40, -50, -5);
	range = generator.GetElevationsRange(&row.tiles, nullptr);
	EXPECT_EQ(range.min, -50);
	EXPECT_EQ(range.max, 0);
	row.Set(-10, 20, 30, -400, 50, 60);
	range = generator.GetElevationsRange(&row.tiles, nullptr);
	EXPECT_EQ(range.min, -400);
	EXPECT_EQ(range.max, 60);
}

TEST_F(MapGeneratorTest, NormalizeMapsTheCornerRangeOntoThe3500Range) {
	Row row;
	// Range [-100, 300]: 17.5 units per unit, 0 at 100.
	row.Set(-100, 300, 100, 0, 20, 299);
	const int64_t a_center = *row.a->elevation.center;  // 75
	const int64_t b_center = *row.b->elevation.center;  // (100 + 20 - 100 + 299) / 4 = 79
	generator.NormalizeElevationsRange(&row.tiles, nullptr);
	EXPECT_EQ(row.Corners(), (std::vector<int64_t>{ -3500, 3500, 0, -1750, -1400, 3482 }));
	// Centres are mapped as stored, not recomputed.
	EXPECT_EQ(a_center, 75);
	EXPECT_EQ(b_center, 79);
	EXPECT_EQ(*row.a->elevation.center, -437);  // -3500 + 17.5 * 175 = -437.5
	EXPECT_EQ(*row.b->elevation.center, -367);  // -3500 + 17.5 * 179 = -367.5
	EXPECT_EQ(random.GetState(), After(1234, 1));
}

TEST_F(MapGeneratorTest, NormalizeLeavesAFlatGridAlone) {
	Tiles tiles(nullptr, 8, 6);
	const auto before = Bytes(tiles);
	generator.NormalizeElevationsRange(&tiles, nullptr);
	EXPECT_EQ(Bytes(tiles), before);
}

TEST_F(MapGeneratorTest, NormalizedGridLiesInTheRange) {
	Tiles tiles(nullptr, 16, 8);
	Fill(tiles);
	generator.MultiplyAllTilesBy(&tiles, 7.3f, nullptr);
	generator.NormalizeElevationsRange(&tiles, nullptr);
	const auto range = generator.GetElevationsRange(&tiles, nullptr);
	// The largest corner lands on 3500 up to the float rounding of the ratio.
	EXPECT_EQ(range.min, -3500);
	EXPECT_GE(range.max, 3499);
	EXPECT_LE(range.max, 3500);
}

TEST_F(MapGeneratorTest, SetLandAmountReachesTheAmountWithinTolerance) {
	Tiles tiles(nullptr, 40, 20);  // 400 tiles
	Fill(tiles);
	for (const float amount : { 0.0f, 0.1f, 0.3f, 0.5f, 0.75f, 1.0f }) {
		SCOPED_TRACE(amount);
		generator.SetLandAmount(&tiles, amount, nullptr);
		const float land = generator.GetLandAmount(&tiles, 0, nullptr);
		EXPECT_GE(land, amount - 0.01f);
		EXPECT_LE(land, amount + 0.01f);
	}
}

TEST_F(MapGeneratorTest, SetLandAmountAtTheAmountRaisesByZero) {
	Tiles tiles(nullptr, 8, 6);
	Fill(tiles);
	const float land = generator.GetLandAmount(&tiles, 0, nullptr);
	const auto before = Bytes(tiles);
	generator.SetLandAmount(&tiles, land + 0.005f, nullptr);
	EXPECT_EQ(Bytes(tiles), before);
	EXPECT_EQ(random.GetState(), After(1234, 1));
	const std::string prefix = "<MapGenerator::#" + std::to_string(generator.GetObjectId()) + "> ";
	EXPECT_TRUE(log.Contains(prefix + "Raising all tiles by 0"));
}

TEST_F(MapGeneratorTest, SetLandAmountBinarySearchSteps) {
	// All centres 0: the count is 0 for shifts up to 0 and 1 above, so 0.5
	// is never reached and the search swings around 0, halving its step at
	// each turn (staying with it while the direction holds), until the
	// step is 1: +3500, -1750, -875, -875, +875 (437), ... ends at 2.
	Tiles tiles(nullptr, 8, 6);
	generator.SetLandAmount(&tiles, 0.5f, nullptr);
	for (Tile* t : All(tiles)) {
		EXPECT_EQ(*t->elevation.center, 2);
	}
	const std::string prefix = "<MapGenerator::#" + std::to_string(generator.GetObjectId()) + "> ";
	EXPECT_TRUE(log.Contains(prefix + "Setting land amount to 0.500000"));
	EXPECT_TRUE(log.Contains(prefix + "Raising all tiles by 2"));
}

TEST_F(MapGeneratorTest, SetLandAmountBeyondReachEnds) {
	for (const float amount : { 2.0f, -1.0f }) {
		Tiles tiles(nullptr, 8, 6);
		Fill(tiles);
		generator.SetLandAmount(&tiles, amount, nullptr);
		EXPECT_FLOAT_EQ(generator.GetLandAmount(&tiles, 0, nullptr), amount > 1 ? 1.0f : 0.0f);
	}
	Tiles empty(nullptr, 0, 0);
	generator.SetLandAmount(&empty, 0.5f, nullptr);
}

TEST_F(MapGeneratorTest, FixExtremeSlopesWorkedExample) {
	Row row;
	// One steep corner (a's bottom 40) against a limit of 30. Sweep 1,
	// step 1, divisor 1.001: (left, bottom) gives 1 and 39, divided 0 and
	// 38; (right, bottom) 0 and 36; (top, bottom) 0 and 34. Sweep 2, step 2,
	// divisor 1.002: (left, bottom) 2 and 32, divided 1 and 31; (right,
	// bottom) 1 and 28; (top, bottom) is within the limit. Sweep 3 finds
	// nothing. Tile b shares a's left and right and sees no steep pair.
	row.Set(0, 0, 0, 40, 0, 0);
	generator.FixExtremeSlopes(&row.tiles, 30, nullptr);
	EXPECT_EQ(row.Corners(), (std::vector<int64_t>{ 1, 0, 1, 28, 0, 0 }));
	EXPECT_EQ(*row.a->elevation.center, 7);
	// The list's shuffle and one more after each changing sweep.
	EXPECT_EQ(random.GetState(), After(1234, 3));
	EXPECT_TRUE(log.Contains(
		"<MapGenerator::#" + std::to_string(generator.GetObjectId()) + "> Checking/fixing extreme slopes"));
}

TEST_F(MapGeneratorTest, FixExtremeSlopesOnlyShrinksWithASmallLimit) {
	Row row;
	// Limit 2: step limit 0, so only the divisor acts: 40 / 1.001 = 39.96.
	row.Set(0, 0, 0, 40, 0, 0);
	generator.FixExtremeSlopes(&row.tiles, 2, nullptr);
	for (const int64_t v : row.Corners()) {
		EXPECT_LE(std::llabs(v), 2);
	}
}

TEST_F(MapGeneratorTest, FixExtremeSlopesLeavesNoSteepPair) {
	for (const int64_t limit : { 0, 50, 300, 650 }) {
		SCOPED_TRACE(limit);
		Tiles tiles(nullptr, 16, 8);
		Fill(tiles);
		generator.MultiplyAllTilesBy(&tiles, 3.0f, nullptr);
		generator.FixExtremeSlopes(&tiles, limit, nullptr);
		for (Tile* t : All(tiles)) {
			const auto& c = t->elevation.corners;
			for (size_t i = 0; i < 4; i++) {
				for (size_t j = i + 1; j < 4; j++) {
					EXPECT_LE(std::llabs(*c[i] - *c[j]), limit);
				}
			}
		}
	}
}

TEST_F(MapGeneratorTest, FixExtremeSlopesWithANegativeLimitEnds) {
	Tiles tiles(nullptr, 8, 6);
	Fill(tiles);
	generator.FixExtremeSlopes(&tiles, -5, nullptr);
	for (Tile* t : All(tiles)) {
		for (const int64_t* c : t->elevation.corners) {
			EXPECT_EQ(*c, *t->elevation.corners[0]);
		}
	}
}

TEST_F(MapGeneratorTest, FixExtremeSlopesInCurrentRangeCarriesTheLimit) {
	// In the normalised range the limit is 650 itself; in [-350, 350] it is
	// 65.
	struct Case {
		float scale;
		int64_t limit;
	};
	for (const Case& c : { Case{ 1.0f, 650 }, Case{ 0.1f, 65 } }) {
		SCOPED_TRACE(c.limit);
		const auto make = [&c](Tiles& tiles) {
			Fill(tiles);
			util::random::Random r(7);
			Generator(r).NormalizeElevationsRange(&tiles, nullptr);
			// Exactly the normalised extremes, then every value scaled.
			All(tiles)[0]->elevation_data.bottom = -3500;
			All(tiles)[1]->elevation_data.bottom = 3500;
			std::vector<int64_t*> values;
			for (Tile* t : All(tiles)) {
				values.push_back(&t->elevation_data.bottom);
			}
			for (size_t x = 0; x < tiles.GetWidth(); x++) {
				values.push_back(tiles.TopVertexAt(x, 0));
				values.push_back(tiles.TopVertexAt(x, 1));
				values.push_back(tiles.TopRightVertexAt(x));
			}
			for (int64_t* v : values) {
				*v = static_cast<int64_t>(static_cast<float>(*v) * c.scale);
			}
			UpdateAll(tiles);
		};
		Tiles tiles(nullptr, 16, 8);
		Tiles copy(nullptr, 16, 8);
		make(tiles);
		make(copy);
		const auto range = generator.GetElevationsRange(&tiles, nullptr);
		ASSERT_EQ(range.min, c.scale == 1.0f ? -3500 : -350);
		ASSERT_EQ(range.max, c.scale == 1.0f ? 3500 : 350);

		util::random::Random random_a(99);
		util::random::Random random_b(99);
		Generator a(random_a);
		Generator b(random_b);
		a.FixExtremeSlopesInCurrentRange(&tiles, nullptr);
		b.FixExtremeSlopes(&copy, c.limit, nullptr);
		EXPECT_EQ(Bytes(tiles), Bytes(copy));
		EXPECT_EQ(random_a.GetState(), random_b.GetState());
	}
}

TEST_F(MapGeneratorTest, SetFungusAmountSetsRoundedCounts) {
	Tiles tiles(nullptr, 8, 6);  // 24 tiles
	Fill(tiles);
	struct Case {
		float amount;
		int count;
		const char* line;
	};
	const std::vector<Case> cases = {
		{ 1.0f, 24, "Adding fungus to 24 tiles" },
		{ 0.5f, 12, "Removing fungus from 12 tiles" },
		{ 0.52f, 12, nullptr },  // 12.48 rounds to 12: nothing changes
		{ 0.1f, 2, "Removing fungus from 10 tiles" },  // 2.4
		{ 0.0625f, 2, nullptr },  // 1.5 rounds to 2
		{ 0.0f, 0, "Removing fungus from 2 tiles" },
		{ 2.0f, 24, "Adding fungus to 48 tiles" },  // beyond the list: all
		{ -1.0f, 0, "Removing fungus from 24 tiles" },
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.amount);
		log.Clear();
		const auto before = random.GetState();
		generator.SetFungusAmount(&tiles, c.amount, nullptr);
		int count = 0;
		for (Tile* t : All(tiles)) {
			count += (t->features & kFungus) ? 1 : 0;
		}
		EXPECT_EQ(count, c.count);
		if (c.line) {
			EXPECT_TRUE(log.Contains("<MapGenerator::#" + std::to_string(generator.GetObjectId()) + "> " + c.line));
		}
		else {
			EXPECT_EQ(random.GetState(), before);
		}
	}
}

TEST_F(MapGeneratorTest, SetMoistureAmountMovesTheSum) {
	Tiles tiles(nullptr, 8, 6);  // 24 tiles
	Fill(tiles);
	const auto count = [&tiles](uint8_t value) {
		int n = 0;
		for (Tile* t : All(tiles)) {
			n += t->moisture == value ? 1 : 0;
		}
		return n;
	};
	generator.SetMoistureAmount(&tiles, 1.0f, nullptr);
	EXPECT_EQ(count(3), 24);
	generator.SetMoistureAmount(&tiles, 0.0f, nullptr);
	EXPECT_EQ(count(1), 24);
	for (const float amount : { 0.5f, 0.25f, 0.8f, 0.3f, 0.5f, 0.1f }) {
		SCOPED_TRACE(amount);
		generator.SetMoistureAmount(&tiles, amount, nullptr);
		// Each step moves the sum by half a tile and stops once it passes.
		const float sum = 0.5f * count(2) + count(3);
		EXPECT_LE(std::abs(sum - 24 * amount), 0.5f);
		EXPECT_FLOAT_EQ(generator.GetMoistureAmount(&tiles, nullptr), sum / 24);
	}
	generator.SetMoistureAmount(&tiles, 3.0f, nullptr);
	EXPECT_EQ(count(3), 24);
	generator.SetMoistureAmount(&tiles, -3.0f, nullptr);
	EXPECT_EQ(count(1), 24);
}

TEST_F(MapGeneratorTest, SetMoistureAmountWorkedExample) {
	// Two arid tiles, target sum 1.5 and no moist tiles to draw between:
	// both become moist, then the first of them (in shuffled order) rainy.
	for (uint32_t seed = 1; seed <= 20; seed++) {
		SCOPED_TRACE(seed);
		Row row;
		row.a->moisture = 1;
		row.b->moisture = 1;
		util::random::Random r(seed);
		Generator g(r);
		g.SetMoistureAmount(&row.tiles, 0.75f, nullptr);
		const std::vector<uint8_t> m = { row.a->moisture, row.b->moisture };
		EXPECT_TRUE(m == (std::vector<uint8_t>{ 2, 3 }) || m == (std::vector<uint8_t>{ 3, 2 }));
	}
	// No change, no draw.
	Row row;
	row.a->moisture = 2;
	row.b->moisture = 2;
	generator.SetMoistureAmount(&row.tiles, 0.5f, nullptr);
	EXPECT_EQ(random.GetState(), After(1234, 0));
}

TEST_F(MapGeneratorTest, RaisedFlagStopsEveryOperationAtTheFirstTile) {
	Tiles tiles(nullptr, 16, 8);
	Fill(tiles);
	const auto before = Bytes(tiles);
	const std::atomic<bool> cancel{ true };
	const auto state = random.GetState();

	EXPECT_TRUE(generator.GetTilesInRandomOrder(&tiles, &cancel).empty());
	EXPECT_EQ(generator.GetLandAmount(&tiles, 0, &cancel), 0.0f);
	EXPECT_EQ(generator.GetFungusAmount(&tiles, &cancel), 0.0f);
	EXPECT_EQ(generator.GetMoistureAmount(&tiles, &cancel), 0.0f);
	const auto range = generator.GetElevationsRange(&tiles, &cancel);
	EXPECT_EQ(range.min, 0);
	EXPECT_EQ(range.max, 0);
	generator.RaiseAllTilesBy(&tiles, 100, &cancel);
	generator.SetLandAmount(&tiles, 0.9f, &cancel);
	generator.NormalizeElevationsRange(&tiles, &cancel);
	generator.FixExtremeSlopes(&tiles, 0, &cancel);
	generator.FixExtremeSlopesInCurrentRange(&tiles, &cancel);
	generator.SetFungusAmount(&tiles, 1.0f, &cancel);
	generator.SetMoistureAmount(&tiles, 1.0f, &cancel);
	EXPECT_EQ(Bytes(tiles), before);
	EXPECT_EQ(random.GetState(), state);

	// These change the first tile before they look at the flag.
	generator.MultiplyAllTilesBy(&tiles, 0.0f, &cancel);
	generator.SmoothTerrain(&tiles, true, true, &cancel);
	generator.FixImpossibleTiles(&tiles, &cancel);
	int changed = 0;
	Tiles original(nullptr, 16, 8);
	Fill(original);
	const auto now = All(tiles);
	const auto was = All(original);
	for (size_t i = 0; i < now.size(); i++) {
		changed += now[i]->elevation_data.bottom != was[i]->elevation_data.bottom ? 1 : 0;
	}
	EXPECT_LE(changed, 1);
	EXPECT_EQ(random.GetState(), state);
}

TEST_F(MapGeneratorTest, SameSeedSameGrid) {
	const auto run = [](uint32_t seed) {
		util::random::Random r(seed);
		Generator g(r);
		Tiles tiles(nullptr, 16, 8);
		Fill(tiles);
		g.MultiplyAllTilesBy(&tiles, 4.0f, nullptr);
		g.SetLandAmount(&tiles, 0.4f, nullptr);
		g.NormalizeElevationsRange(&tiles, nullptr);
		g.FixExtremeSlopes(&tiles, 650, nullptr);
		g.SetFungusAmount(&tiles, 0.3f, nullptr);
		g.SetMoistureAmount(&tiles, 0.6f, nullptr);
		return Bytes(tiles);
	};
	EXPECT_EQ(run(5), run(5));
	EXPECT_NE(run(5), run(6));
}

}  // namespace
