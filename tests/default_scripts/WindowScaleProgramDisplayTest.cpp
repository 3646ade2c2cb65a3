// A running game whose window changes size, on the real program under X:
// made smaller, then larger, then full screen and back, the map is drawn
// each time at the window's own scale, with the selected unit where the
// camera puts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <csignal>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/InterfaceRun.h"
#include "support/SyntheticInstall.h"
#include "support/XWindow.h"

namespace {

using namespace std::chrono_literals;

// The window's rows that the bottom bar covers; the map is drawn above.
constexpr uint32_t kBarRows = 256;

// A box of pixels, right and bottom exclusive.
struct PixelBox {
	uint32_t left = 0, top = 0, right = 0, bottom = 0;
	bool IsEmpty() const { return right <= left || bottom <= top; }
	uint32_t Width() const { return right - left; }
	uint32_t Height() const { return bottom - top; }
	bool operator==(const PixelBox&) const = default;
	std::string ToString() const {
		return std::to_string(left) + "," + std::to_string(top) + " " + std::to_string(Width()) + "x" +
			std::to_string(Height());
	}
};

// Where two captures of one size differ, above the bottom bar.
PixelBox DifferingPart(const test::Screenshot& a, const test::Screenshot& b) {
	PixelBox box = { a.width, a.height, 0, 0 };
	for (uint32_t y = 0; y + kBarRows < a.height; y++) {
		for (uint32_t x = 0; x < a.width; x++) {
			const auto& p = a.At(x, y);
			const auto& q = b.At(x, y);
			if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 60) {
				box.left = std::min(box.left, x);
				box.top = std::min(box.top, y);
				box.right = std::max(box.right, x + 1);
				box.bottom = std::max(box.bottom, y + 1);
			}
		}
	}
	return box;
}

// How the selected unit's badge, which blinks, is drawn in a window of
// this size: the one part of the map that changes while the view stands
// still, seen the same twice in a row (a capture may catch a frame half
// drawn).
PixelBox BlinkingBadge(const test::XWindow& window, uint32_t width, uint32_t height) {
	const auto deadline = std::chrono::steady_clock::now() + test::kProgramStepWait;
	test::Screenshot last;
	std::optional<PixelBox> seen;
	std::string looked;
	while (std::chrono::steady_clock::now() < deadline) {
		auto shot = window.Capture();
		if (shot.width == width && shot.height == height && last.width == width && last.height == height) {
			const auto box = DifferingPart(last, shot);
			if (!box.IsEmpty() && box.Width() < 100 && box.Height() < 100) {
				if (seen == box) {
					return box;
				}
				seen = box;
			}
			else if (!box.IsEmpty()) {
				looked = "a change over " + box.ToString();
				seen.reset();
			}
		}
		last = std::move(shot);
		std::this_thread::sleep_for(30ms);
	}
	throw std::runtime_error("the " + std::to_string(width) + "x" + std::to_string(height) +
		" window never showed a blinking badge alone (last seen: " + (looked.empty() ? "nothing" : looked) + ")");
}

// How far right of the window's middle the badge's centre lies, in badge
// heights: the same at any window size while its unit is centred, since
// the map's horizontal scale follows its vertical one. A map drawn at the
// wrong horizontal scale puts the centred unit elsewhere, a badge height
// away and more.
double OffsetOf(const PixelBox& badge, uint32_t width) {
	return (0.5 * (badge.left + badge.right) - 0.5 * width) / badge.Height();
}

// The observer tells which unit was selected, each time.
const std::string SCALE_OBSERVER = R"(
#main((torvin) => {
	torvin.game.on('unit_select', (e) => {
		#print('unit_select', e.unit.id);
	});
});
)";

TEST(WindowScaleTest, TheMapFollowsTheWindowsSizeAndFullScreen) {
	const test::SyntheticInstall install(synthinstall::Layout::GOG_STEAM);
	test::InterfaceRun run(SCALE_OBSERVER);
	const auto result = run.Start({ "--nebupath", install.GetDirectory(), "--quickstart", "--quickstart-mapsize",
									  "40x20", "--quickstart-faction", "GAIANS", "--quickstart-seed", "1:2:3:4" },
		[&](test::XWindow& window, test::Output& output) {
			output.WaitFor("unit_select");
			size_t selections = output.CountOf("unit_select");
			// The next unit, the only one, is selected and centred again.
			const auto centre = [&]() {
				window.Key("Tab");
				output.WaitFor("unit_select", ++selections);
			};
			centre();
			const double reference = OffsetOf(BlinkingBadge(window, 1024, 768), 1024);
			const auto check = [&](uint32_t width, uint32_t height) {
				SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
				window.WaitFor([&](const test::Screenshot& shot) { return shot.width == width && shot.height == height; },
					test::kProgramStepWait, "its new size");
				centre();
				const auto badge = BlinkingBadge(window, width, height);
				// Pixels of a badge some twenty high round to a few hundredths.
				EXPECT_NEAR(OffsetOf(badge, width), reference, 0.25) << badge.ToString();
			};
			window.Resize(800, 700);
			check(800, 700);
			window.Resize(1200, 800);
			check(1200, 800);
			// The display's own size, then the window's again.
			window.Key("Return", { "Alt_L" });
			check(1280, 1024);
			window.Key("Return", { "Alt_L" });
			check(1200, 800);
			kill(run.Pid(), SIGTERM);
		});
	EXPECT_FALSE(result.timed_out);
	EXPECT_EQ(result.exit_code, 0) << result.output;
}

}  // namespace
