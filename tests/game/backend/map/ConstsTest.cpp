// The map constants that are computed rather than written out: the height
// and water-depth mappings with their limits, the derived alpha, the cell
// tables laid out from their first cells, and the map file name.
#include <gtest/gtest.h>

#include <string>

#include "game/backend/map/Consts.h"

namespace {

using game::backend::map::cell_t;
using game::backend::map::map_constants;

TEST(MapConstantsTest, HeightAndDepthMappings) {
	const auto& h = map_constants.elevation_to_height;
	const struct {
		float in;
		float out;
	} heights[] = { { -3500, -2.0f }, { 0, 0.0f }, { 1750, 1.0f }, { 3500, 2.0f }, { 5000, 2.0f }, { -5000, -2.0f } };
	for (const auto& c : heights) {
		EXPECT_FLOAT_EQ(h.Clamp(c.in), c.out) << c.in;
	}
	EXPECT_EQ(map_constants.sea_level_height, 0.0f);

	const auto& red = map_constants.water_depth_clampers[0];
	EXPECT_FLOAT_EQ(red.Clamp(-2000), 0.6f);
	EXPECT_FLOAT_EQ(red.Clamp(-1000), 0.95f);
	EXPECT_FLOAT_EQ(red.Clamp(0), 1.3f);
	EXPECT_FLOAT_EQ(red.Clamp(400), 1.3f);
	EXPECT_FLOAT_EQ(red.Clamp(-2600), 0.6f);
	EXPECT_FLOAT_EQ(map_constants.water_depth_clampers[1].Clamp(0), 1.8f);
	EXPECT_FLOAT_EQ(map_constants.water_depth_clampers[2].Clamp(-2000), 0.8f);
	// Its destination minimum lies above its maximum: the maximum wins at
	// every depth.
	for (const float e : { -3000.0f, -2000.0f, -1000.0f, 0.0f, 500.0f }) {
		EXPECT_EQ(map_constants.water_depth_clampers[3].Clamp(e), 0.5f) << e;
	}

	EXPECT_EQ(map_constants.coastline_alpha_reduced, 0.4f / 1.5f);
	EXPECT_NE(map_constants.coastline_alpha_reduced, 0.2667f);
}

TEST(MapConstantsTest, CellTables) {
	// Families row by row from their first cell, 57 pixels apart.
	EXPECT_EQ(map_constants.moist_variants[0], (cell_t{ 1, 115 }));
	EXPECT_EQ(map_constants.moist_variants[6], (cell_t{ 115, 172 }));
	EXPECT_EQ(map_constants.river_variants[15], (cell_t{ 451, 430 }));
	EXPECT_EQ(map_constants.jungle_variants[14], (cell_t{ 640, 430 }));
	EXPECT_EQ(map_constants.jungle_variants[15], (cell_t{ 959, 463 }));
	// Farm rows, then the road rows 62 further down.
	EXPECT_EQ(map_constants.terraforming_pieces[5], (cell_t{ 889, 276 }));
	EXPECT_EQ(map_constants.terraforming_pieces[9], (cell_t{ 775, 395 }));
	EXPECT_EQ(map_constants.terraforming_pieces[26], (cell_t{ 889, 680 }));
	EXPECT_EQ(map_constants.rocks_and_dunes_sources[4], (cell_t{ 229, 1 }));
	EXPECT_EQ(map_constants.sprite_sources[0], (cell_t{ 1, 253 }));
	EXPECT_EQ(map_constants.sprite_sources[24], (cell_t{ 923, 642 }));
	EXPECT_EQ(map_constants.sprite_sources[39], (cell_t{ 304, 0 }));
}

TEST(MapConstantsTest, MapFileName) {
	EXPECT_EQ(std::string(map_constants.default_map_name) + std::string(map_constants.map_file_extension),
		"untitled.tvm");
	EXPECT_EQ(map_constants.maps_directory, "maps");
}

}  // namespace
