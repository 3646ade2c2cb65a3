// The generation driver end to end: the land share it reaches, the order of
// its loader texts, reproducibility from the seed, cancellation at any
// step, and the failure after the last attempt.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/backend/map/generator/SimplePerlin.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/Tiles.h"
#include "game/backend/settings/MapSettings.h"
#include "support/LogCapture.h"
#include "util/random/Random.h"

namespace {

using game::backend::map::generator::MapGenerator;
using game::backend::map::generator::SimplePerlin;
using game::backend::map::tile::Tile;
using game::backend::map::tile::Tiles;
using game::backend::settings::MapSettings;

float LandAmount(Tiles& tiles) {
	size_t land = 0;
	const auto all = tiles.GetTilePointers(nullptr);
	for (const Tile* tile : all) {
		land += *tile->elevation.center > 0;
	}
	return static_cast<float>(land) / static_cast<float>(all.size());
}

size_t CountEnding(const std::vector<std::string>& lines, const std::string& text) {
	size_t n = 0;
	for (const auto& line : lines) {
		n += line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
	}
	return n;
}

class GenerateTest : public ::testing::Test {
protected:
	test::LogCapture log;
	std::vector<std::string> texts;
	std::atomic<bool> cancel{ false };
	// The loader text that raises the flag, if any.
	std::string cancel_on;

	std::string Run(uint32_t seed, const MapSettings& settings, uint32_t w = 24, uint32_t h = 16) {
		util::random::Random random(seed);
		SimplePerlin generator(random, [this](const std::string& text) {
			texts.push_back(text);
			if (text == cancel_on) {
				cancel = true;
			}
		});
		Tiles tiles(nullptr, w, h);
		generator.Generate(&tiles, &settings, &cancel);
		last_land = LandAmount(tiles);
		return tiles.Serialize().ToString();
	}

	float last_land = 0.0f;
};

TEST_F(GenerateTest, ReachesTheLandShareAndShowsEveryStepInOrder) {
	for (const float ocean : { 0.4f, 0.6f, 0.8f }) {
		SCOPED_TRACE(ocean);
		texts.clear();
		log.Clear();
		MapSettings settings;
		settings.ocean_coverage = ocean;
		Run(77, settings);
		// The widest tolerance a try can have: 0.05 grown 57 times.
		EXPECT_LE(std::fabs(last_land - (1.0f - ocean)), 0.05 * std::pow(1.025, 57));
		const std::vector<std::string> tail = { "Normalizing erosive forces", "Normalizing fungus amount",
			"Normalizing moisture amount", "Fixing impossible tiles", "Map generation complete" };
		ASSERT_GE(texts.size(), 3 + tail.size());
		EXPECT_EQ(texts[0], "Generating elevations");
		EXPECT_EQ(texts[1], "Normalizing elevations");
		EXPECT_EQ(texts[2], "Normalizing land amount");
		EXPECT_EQ(std::vector<std::string>(texts.end() - tail.size(), texts.end()), tail);
		const auto lines = log.Lines();
		bool logged = false;
		for (const auto& line : lines) {
			if (line.find("> Final land amount: ") != std::string::npos) {
				logged = true;
				const float value = std::strtof(line.substr(line.find(": ") + 2).c_str(), nullptr);
				EXPECT_NEAR(value, last_land, 1e-6);
			}
		}
		EXPECT_TRUE(logged);
		for (const std::string name : { "> Final fungus amount: ", "> Final moisture amount: " }) {
			size_t found = 0;
			for (const auto& line : lines) {
				found += line.find(name) != std::string::npos;
			}
			EXPECT_EQ(found, 1u) << name;
		}
	}
}

TEST_F(GenerateTest, SameSeedSameMapOtherSeedOtherMap) {
	const MapSettings settings;
	const std::string a = Run(5, settings);
	const std::string b = Run(5, settings);
	const std::string c = Run(6, settings);
	EXPECT_EQ(a, b);
	EXPECT_NE(a, c);
	MapSettings wetter;
	wetter.cloud_cover = 0.75f;
	EXPECT_NE(Run(5, wetter), a);
}

TEST_F(GenerateTest, CancelStopsAfterTheStepThatSawIt) {
	const MapSettings settings;
	// Raised while each text shows: no later text follows.
	for (const std::string step : { "Generating elevations", "Normalizing land amount", "Normalizing erosive forces",
			 "Normalizing moisture amount" }) {
		SCOPED_TRACE(step);
		texts.clear();
		cancel = false;
		cancel_on = step;
		Run(9, settings);
		ASSERT_FALSE(texts.empty());
		EXPECT_EQ(texts.back(), step);
	}
	// Raised at the very end: the run completes, the flag stays for the
	// caller to see.
	texts.clear();
	cancel = false;
	cancel_on = "Map generation complete";
	Run(9, settings);
	EXPECT_EQ(texts.back(), "Map generation complete");
	EXPECT_TRUE(cancel.load());
}

// A generator whose elevations stay flat and whose land target cannot be
// reached, to run through every attempt quickly.
class Flat : public MapGenerator {
public:
	using MapGenerator::MapGenerator;
	void GenerateElevations(Tiles*, const MapSettings*, cancel_t) override {}
	void GenerateDetails(Tiles*, const MapSettings*, cancel_t) override {}
};

TEST_F(GenerateTest, GivesUpAfterTheLastAttempt) {
	util::random::Random random(3);
	Flat generator(random);
	Tiles tiles(nullptr, 4, 2);
	MapSettings settings;
	// More land than there are tiles.
	settings.ocean_coverage = -1.0f;
	try {
		generator.Generate(&tiles, &settings, &cancel);
		FAIL() << "no failure";
	} catch (const std::runtime_error& e) {
		EXPECT_STREQ(e.what(), "Map generator failed to generate acceptable state");
	}
	const auto lines = log.Lines();
	EXPECT_EQ(CountEnding(lines, "Unable to achieve desired land amount of 2.000000, regenerating"), 50u);
	ASSERT_FALSE(lines.empty());
	EXPECT_EQ(CountEnding({ lines.back() }, "Unable to achieve desired land amount of 2.000000 in 50 tries, giving up"),
		1u);
}

}  // namespace
