// The minimap of a generated map on the real renderer: the game module
// captures the terrain into a texture of the minimap element's size, the
// widget copies it in, and the window shows it under the map view.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "game/frontend/GeneratedGame.h"
#include "game/frontend/widget/Minimap.h"
#include "types/texture/Texture.h"

namespace {

class MinimapDisplayTest : public test::GeneratedGame {
protected:
	MinimapDisplayTest()
		: GeneratedGame(true) {}
};

TEST_F(MinimapDisplayTest, AGeneratedMapShowsInTheMinimap) {
	constexpr int kLeft = 20;
	constexpr int kTop = 600;
	constexpr int kWidth = 240;
	constexpr int kHeight = 120;
	m_frontend->Start();
	Script("s.m = ui.root.widget({left: 20, top: 600, width: 240, height: 120, type: 'minimap'});");
	auto* minimap = m_frontend->GetMinimap();
	for (int i = 0; i < 200 && !m_frontend->IsInitialized(); i++) {
		Step();
	}
	ASSERT_TRUE(m_frontend->IsInitialized());
	EXPECT_TRUE(m_app->errors.empty());
	// The capture is drawn with the next frame and taken in the iteration
	// after it.
	for (int i = 0; i < 10 && !minimap->GetTexture(); i++) {
		Step();
	}
	ASSERT_NE(minimap->GetTexture(), nullptr);
	EXPECT_EQ(m_frontend->GetMinimapRequestId(), 0u);
	const auto* picture = minimap->GetTexture();
	ASSERT_EQ(picture->GetWidth(), static_cast<uint64_t>(kWidth));
	ASSERT_EQ(picture->GetHeight(), static_cast<uint64_t>(kHeight));
	// Land and sea: many colours, little of it black.
	std::set<uint32_t> colours;
	int black = 0;
	for (uint64_t y = 0; y < kHeight; y++) {
		for (uint64_t x = 0; x < kWidth; x++) {
			const uint32_t pixel = picture->GetPixel(x, y) & 0x00ffffffu;
			colours.insert(pixel);
			black += pixel == 0;
		}
	}
	EXPECT_GT(colours.size(), 20u);
	EXPECT_LT(black, kWidth * kHeight / 4);

	// The window shows the picture in the element's place, below the map
	// view, and the picture is what the widget holds.
	Step();
	std::set<std::array<int, 4>> shown;
	int lit = 0;
	for (int y = kTop + 10; y < kTop + kHeight - 10; y += 7) {
		for (int x = kLeft + 10; x < kLeft + kWidth - 10; x += 7) {
			const auto pixel = Pixel(x, y);
			shown.insert(pixel);
			lit += pixel[0] + pixel[1] + pixel[2] > 0;
		}
	}
	EXPECT_GT(shown.size(), 10u);
	EXPECT_GT(lit, static_cast<int>(shown.size()));
	// Beside the element the bottom band stays dark.
	const auto beside = Pixel(kLeft + kWidth + 100, kTop + kHeight / 2);
	EXPECT_EQ(beside[0] + beside[1] + beside[2], 0);
	// The camera frame lies over it: the whole map is in view, so the frame
	// spans the picture.
	EXPECT_GT(minimap->GetSelectionSize().x, 0.0f);
	EXPECT_GT(minimap->GetSelectionSize().y, 0.0f);
}

}  // namespace
