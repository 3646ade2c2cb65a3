// The seeds of the base sprite fuzz target are what the writer writes today,
// so a change of the record's items shows here first. With
// TORVIN_WRITE_SEEDS=1 in the environment the test writes them instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/backend/base/SpriteRender.h"
#include "support/Seeds.h"
#include "types/Buffer.h"

namespace {

using game::backend::base::sprite_render_t;

std::string SpriteBlob(const std::string& file, uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
	sprite_render_t render;
	render.file = file;
	render.x = x;
	render.y = y;
	render.w = w;
	render.h = h;
	types::Buffer buf;
	render.Serialize(buf);
	return buf.ToString();
}

TEST(BaseSpriteSeedTest, SeedsAreWhatTheWriterWrites) {
	const std::string facility = SpriteBlob("interface.pcx", 397, 43, 20, 20);
	const test::seeds_t seeds = {
		{"facility", facility},
		{"empty-file", SpriteBlob("", 0, 5, 0, 1)},
		{"max", SpriteBlob("facs/x.pcx", 65535, 65535, 65535, 65535)},
		{"cut", facility.substr(0, facility.size() - 9)},
	};
	test::ExpectSeeds("BaseSprite", seeds);
}

}  // namespace
