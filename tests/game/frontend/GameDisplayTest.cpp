// The frontend game module on the real renderer and a real game module that
// generates a small map from a synthetic installation: the terrain is drawn
// where the camera looks, and a click picks the tile under the pointer
// through the terrain's data mesh.
#include <gtest/gtest.h>

#include <array>

#include "game/frontend/GeneratedGame.h"
#include "game/frontend/tile/Tile.h"
#include "game/frontend/tile/TileManager.h"

namespace {

class GameDisplayTest : public test::GeneratedGame {};

TEST_F(GameDisplayTest, TheTerrainIsDrawnAndAClickPicksItsTile) {
	m_frontend->Start();
	for (int i = 0; i < 200 && !m_frontend->IsInitialized(); i++) {
		Step();
	}
	ASSERT_TRUE(m_frontend->IsInitialized());
	EXPECT_TRUE(m_app->errors.empty());
	Step();
	Step();

	// The whole map fits the view at the smallest zoom, centred: terrain
	// where the camera looks, and the same picture frame after frame.
	const auto& v = m_frontend->GetViewport();
	ASSERT_EQ(v.width, W);
	ASSERT_EQ(v.height, 544u);
	const int cx = W / 2;
	const int cy = static_cast<int>(v.height / 2);
	const auto centre = Pixel(cx, cy);
	EXPECT_GT(centre[0] + centre[1] + centre[2], 0);
	const std::array<std::array<int, 2>, 3> points = { { { cx - 100, cy }, { cx + 100, cy - 60 }, { cx, cy + 60 } } };
	std::array<std::array<int, 4>, 3> seen;
	for (size_t i = 0; i < points.size(); i++) {
		seen[i] = Pixel(points[i][0], points[i][1]);
		EXPECT_GT(seen[i][0] + seen[i][1] + seen[i][2], 0) << "at " << points[i][0] << "," << points[i][1];
	}
	// Land, sea and sprites: not one flat colour.
	EXPECT_TRUE(seen[0] != centre || seen[1] != centre || seen[2] != centre);
	Step();
	EXPECT_EQ(Pixel(cx, cy), centre);
	for (size_t i = 0; i < points.size(); i++) {
		EXPECT_EQ(Pixel(points[i][0], points[i][1]), seen[i]);
	}

	// The renderer answers a click with the tile under the pointer; the view
	// then centres that tile, so a click at the centre picks it again. The
	// centre of the view shows the middle of the map at first; left and
	// right of it lie tiles further west and east, above it tiles further
	// north.
	const auto middle = Pick(cx, cy);
	EXPECT_NEAR(static_cast<double>(middle.x), 12.0, 2.0);
	EXPECT_NEAR(static_cast<double>(middle.y), 6.0, 2.0);
	Settle();
	EXPECT_EQ(Pick(cx, cy), middle);
	Settle();
	const auto west = Pick(cx - 200, cy);
	EXPECT_LT(west.x, middle.x);
	Settle();
	EXPECT_EQ(Pick(cx, cy), west);
	Settle();
	const auto east = Pick(cx + 200, cy);
	EXPECT_GT(east.x, west.x);
	Settle();
	EXPECT_EQ(Pick(cx, cy), east);
	Settle();
	const auto north = Pick(cx, cy - 100);
	EXPECT_LT(north.y, east.y);
	for (const auto& tile : { middle, west, east, north }) {
		EXPECT_EQ((tile.x + tile.y) % 2, 0u);
	}
	// Below the world view (the bottom bar's band) the map takes no clicks.
	EXPECT_FALSE(m_frontend->HandleMapInput(Click(cx, H - 10)));
	Step();
	Step();
	EXPECT_EQ(m_frontend->GetTM()->GetSelectedTile()->GetCoords(), north);
}

}  // namespace
