// The frontend game module on the real renderer and a real game module that
// generates a small map from a synthetic installation: the terrain is drawn
// where the camera looks, and a click picks the tile under the pointer
// through the terrain's data mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/Module.h"
#include "common/Thread.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/Tiles.h"
#include "game/frontend/GeneratedGame.h"
#include "game/frontend/tile/Tile.h"
#include "game/frontend/tile/TileManager.h"
#include "platform/Time.h"
#include "support/ReadFile.h"
#include "support/TempDir.h"
#include "util/FS.h"

namespace {

// The game module as its thread drives it in the program.
class GameOnItsThread : public common::Module {
	TORVIN_CLASS(common::Module, "GameOnItsThread")

public:
	explicit GameOnItsThread(game::backend::Game* game)
		: m_game(game) {}
	void Iterate() override { m_game->Iterate(); }
	void Stop() override { m_game->Stop(); }

private:
	game::backend::Game* const m_game;
};

class GameDisplayTest : public test::GeneratedGame {
protected:
	// The game module runs on a thread of its own, this one being the main
	// thread that owns the scripts; when the view holds the map data answer,
	// just before it builds from it, the game thread is stopped as the
	// engine's shutdown stops it (waiting for the stop to end first when
	// asked). Whether the view was built, and whether it cancelled the game.
	std::pair<bool, bool> StopTheGameThreadWhenTheMapIsHandedOver(bool wait_for_the_stop) {
		GameOnItsThread module(&m_game);
		common::Thread thread("GAME");
		thread.SetIPS(1000.0f);
		thread.AddModule(&module);
		std::atomic<bool> handed_over{ false };
		bool cancelled = false;
		m_frontend = std::make_unique<game::frontend::Game>(
			m_app.get(), m_state, m_ui,
			[&]() {
				handed_over.store(true);
				thread.Stop();
				while (wait_for_the_stop && thread.IsRunning()) {
					platform::SleepNs(1000000);
				}
			},
			[&]() { cancelled = true; });
		gc::Space* space = m_osk->GetGCSpace();
		thread.Start();
		m_frontend->Start();
		while (!handed_over.load() && m_app->errors.empty()) {
			space->ProcessPendingAccumulations();
			m_frontend->Iterate();
			platform::SleepNs(1000000);
		}
		while (thread.IsRunning()) {
			platform::SleepNs(1000000);
		}
		space->ProcessPendingAccumulations();
		// A view that leaves the game waits for the module's reset, which
		// the stopped module answers here as a running one would.
		for (int i = 0; i < 10 && !cancelled && !m_frontend->IsInitialized(); i++) {
			m_game.ProcessRequests();
			m_frontend->Iterate();
		}
		EXPECT_TRUE(handed_over.load());
		EXPECT_TRUE(m_app->errors.empty());
		return { m_frontend->IsInitialized(), cancelled };
	}
};

// The map the answer points into goes with the stop: the view finds it
// gone and leaves the game instead of building from freed tables.
TEST_F(GameDisplayTest, AGameThreadStoppedBeforeTheViewBuildsCancelsTheGame) {
	const auto [built, cancelled] = StopTheGameThreadWhenTheMapIsHandedOver(true);
	EXPECT_FALSE(built);
	EXPECT_TRUE(cancelled);
}

// A stop that comes while the view builds waits for it, or comes first:
// the view either builds from a whole map or leaves the game.
TEST_F(GameDisplayTest, AGameThreadStoppedWhileTheViewBuildsNeverFreesWhatItReads) {
	const auto [built, cancelled] = StopTheGameThreadWhenTheMapIsHandedOver(false);
	EXPECT_NE(built, cancelled);
}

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

// The view saves the map through the game module: the file holds the
// game's tiles, which the map loader reads back, and the path is logged. A
// path that cannot be written is the game's error in the popup, and the game
// goes on. The first offer is "untitled.tvm" in the "maps" folder of the
// current directory.
TEST_F(GameDisplayTest, TheMapIsSavedWhereThePlayerChose) {
	std::vector<std::string> lines;
	m_engine->AddLogListener(&lines, [&lines](const std::string& line) { lines.push_back(line); });
	// Taken off before the lines go, however the test ends.
	const struct unlisten_t {
		Engine* engine;
		const void* owner;
		~unlisten_t() { engine->RemoveLogListener(owner); }
	} unlisten{ m_engine.get(), &lines };
	const auto logged = [&lines](const std::string& text) {
		return std::any_of(
			lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
	};
	EXPECT_EQ(m_frontend->GetMapDirectory(), util::FS::GetCurrentDirectory('/') + "/maps");
	EXPECT_EQ(m_frontend->GetMapFileName(), "untitled.tvm");
	m_frontend->Start();
	for (int i = 0; i < 200 && !m_frontend->IsInitialized(); i++) {
		Step();
	}
	ASSERT_TRUE(m_frontend->IsInitialized());

	test::TempDir dir;
	const std::string path = dir.Join(m_frontend->GetMapFileName());
	ASSERT_TRUE(m_frontend->SaveMap(path));
	EXPECT_FALSE(m_frontend->SaveMap(dir.Join("second.tvm")));
	for (int i = 0; i < 50 && !logged("Map saved to " + path); i++) {
		Step();
	}
	EXPECT_TRUE(logged("Map saved to " + path));
	EXPECT_TRUE(m_app->errors.empty());
	EXPECT_FALSE(util::FS::Exists(dir.Join("second.tvm"), '/'));
	const auto* tiles = m_game.GetMap()->GetTiles();
	EXPECT_EQ(test::ReadFile(path), tiles->Serialize().ToString());
	game::backend::map::Map loaded(&m_game);
	ASSERT_EQ(loaded.LoadFromFile(path), game::backend::map::MR_OK);
	ASSERT_NE(loaded.GetTiles(), nullptr);
	ASSERT_EQ(loaded.GetTiles()->GetWidth(), tiles->GetWidth());
	std::vector<std::string> read;
	for (const auto& tile : loaded.GetTiles()->GetVector()) {
		read.push_back(game::backend::map::tile::Tile::Serialize(&tile).ToString());
	}
	size_t i = 0;
	for (const auto& tile : tiles->GetVector()) {
		ASSERT_LT(i, read.size());
		EXPECT_EQ(read[i++], game::backend::map::tile::Tile::Serialize(&tile).ToString()) << tile.x << " " << tile.y;
	}
	EXPECT_EQ(i, read.size());

	const std::string unwritable = dir.Join("no such folder/" + m_frontend->GetMapFileName());
	ASSERT_TRUE(m_frontend->SaveMap(unwritable));
	for (int i = 0; i < 50 && m_app->errors.empty(); i++) {
		Step();
	}
	EXPECT_EQ(m_app->errors, std::vector<std::string>{ "Invalid map file format" });
	EXPECT_TRUE(logged("Saving map failed: Invalid map file format"));
	EXPECT_FALSE(logged("Map saved to " + unwritable));
	EXPECT_FALSE(m_frontend->IsFailed());
	EXPECT_TRUE(m_frontend->IsInitialized());
	// The next save goes out as ever.
	EXPECT_TRUE(m_frontend->SaveMap(path));
}

}  // namespace
