// The tile manager: locks on whole tile sets, pending lock callbacks, the
// request queue of the master, its log texts and its script object.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../../resource/GameWorld.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileManager.h"
#include "game/backend/map/tile/Tiles.h"
#include "osk/value/Object.h"

namespace {

using game::backend::map::tile::Tile;
using game::backend::map::tile::tile_set_t;
using game::backend::map::tile::TileManager;
using game::backend::map::tile::Tiles;

// Drives a tile manager directly and through its script object, on an 80x6 grid whose game has no
// map. Locking marks the tiles of a set and may also run a callback that waits for exactly that
// set, while queued requests are kept apart until they are processed. The tests use T to name
// tiles by position and Run to execute a script that sees the manager as tm.
class TileManagerTest : public ::testing::Test {
protected:
	TileManagerTest() {
		w.world.Run([&]() {
			tm = new TileManager(&w.game);
			w.world.Keep(tm);
		});
	}

	Tile* T(size_t x, size_t y) { return tiles.At(x, y); }
	test::ScriptOutcome Run(const std::string& source) { return w.Try(source, { { "tm", tm } }); }
	bool Logged(const std::string& text) {
		const auto lines = w.world.LogLines();
		return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
			return line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
		});
	}

	test::GameWorld w;
	Tiles tiles{ nullptr, 80, 6, &w.game };
	TileManager* tm = nullptr;
};

TEST_F(TileManagerTest, LockUnlockAndFind) {
	const tile_set_t set = { T(0, 0), T(2, 0), T(1, 1) };
	EXPECT_EQ(tm->FindLockedTile(set), nullptr);
	tm->LockTiles(1, set);
	for (Tile* tile : set) {
		EXPECT_TRUE(tile->IsLockedBy(1));
	}
	EXPECT_FALSE(T(4, 0)->IsLocked());
	// The first locked tile in the set's own order.
	EXPECT_EQ(tm->FindLockedTile(set), *set.begin());
	// The tile at 4,0 was never locked, so the search goes past it to the other one.
	EXPECT_EQ(tm->FindLockedTile({ T(4, 0), T(1, 1) }), T(1, 1));

	// A locked tile locked again changes owner; any owner unlocks.
	tm->LockTiles(2, { T(0, 0) });
	EXPECT_TRUE(T(0, 0)->IsLockedBy(2));
	tm->UnlockTiles(7, set);
	EXPECT_EQ(tm->FindLockedTile(set), nullptr);
	// Empty sets are accepted by both calls.
	tm->LockTiles(3, {});
	tm->UnlockTiles(3, {});
}

TEST_F(TileManagerTest, CallbacksRunOncePerEqualLock) {
	std::vector<std::string> ran;
	const tile_set_t set = { T(0, 0), T(2, 0) };
	// The tiles are listed here in the opposite order to the set below, and the two still count as
	// equal.
	tm->AddTileLockCallback({ T(2, 0), T(0, 0) }, [&]() { ran.push_back("first"); });
	tm->AddTileLockCallback({ T(0, 0) }, [&]() { ran.push_back("subset"); });
	tm->AddTileLockCallback(set, [&]() { ran.push_back("second"); });
	tm->AddTileLockCallback({}, [&]() { ran.push_back("empty"); });

	// This lock covers the waiting sets and one tile more. A callback needs an equal set, so none
	// of them runs.
	tm->LockTiles(0, { T(0, 0), T(2, 0), T(4, 0) });
	EXPECT_TRUE(ran.empty());
	// Each lock uses up one equal callback, the oldest first, which is why the second one has to
	// wait for the next lock.
	tm->LockTiles(0, set);
	EXPECT_EQ(ran, (std::vector<std::string>{ "first" }));
	tm->LockTiles(0, set);
	EXPECT_EQ(ran, (std::vector<std::string>{ "first", "second" }));
	tm->LockTiles(0, set);
	EXPECT_EQ(ran.size(), 2u);
	// The empty set is matched like any other, by a callback that was registered for the empty
	// set.
	tm->LockTiles(0, {});
	EXPECT_EQ(ran.back(), "empty");
	// What remains is the callback for the single tile 0,0, as no lock so far had exactly that
	// set.
	EXPECT_EQ(tm->GetTileLockCallbackCount(), 1u);
	// A callback may register the next one.
	tm->AddTileLockCallback(set, [&]() {
		ran.push_back("outer");
		tm->AddTileLockCallback(set, [&]() { ran.push_back("inner"); });
	});
	tm->LockTiles(0, set);
	// The inner callback is registered while the outer one runs, and the check only asks that it
	// has run by the end of this second lock.
	tm->LockTiles(0, set);
	EXPECT_EQ(ran.back(), "inner");

	tm->Clear();
	// This is the set the remaining callback was waiting for. Since Clear has dropped it, nothing
	// is added to the list.
	tm->LockTiles(0, { T(0, 0) });
	EXPECT_EQ(ran.back(), "inner");
	EXPECT_EQ(tm->GetTileLockCallbackCount(), 0u);
}

TEST_F(TileManagerTest, QueueWaitsUnlessTheMasterRuns) {
	tm->AddTileLockRequest(true, 0, { T(0, 0) });
	tm->AddTileLockRequest(false, 0, { T(0, 0) });
	// Counted after the requests were added, so only lines logged by the processing itself would
	// show.
	const size_t log_lines = w.world.LogLines().size();
	// In this fixture the processing changes nothing: both requests stay queued, no lock is
	// recorded and nothing is logged.
	tm->ProcessTileLockRequests();
	EXPECT_EQ(tm->GetTileLockRequests().size(), 2u);
	EXPECT_TRUE(tm->GetTileLocks().empty());
	EXPECT_EQ(w.world.LogLines().size(), log_lines);
	tm->Clear();
	EXPECT_TRUE(tm->GetTileLockRequests().empty());
}

TEST_F(TileManagerTest, TextOfATileSet) {
	// Each tile ends with a comma, the last one too, and an empty set still prints both brackets
	// on lines of their own.
	EXPECT_EQ(TileManager::TilesToString({ T(10, 4) }),
		"Tiles( [\n"
		"    Tile( {\n"
		"        x: 10\n"
		"        y: 4\n"
		"    } ),\n"
		"] )");
	EXPECT_EQ(TileManager::TilesToString({}), "Tiles( [\n] )");
}

TEST_F(TileManagerTest, Distance) {
	struct case_t {
		size_t ax, ay, bx, by;
		int32_t distance;
	};
	// The distances equal half the sum of the column and row differences, with columns wrapping at
	// 80. From 1,5 to 77,1 the columns differ by 76, or 4 the short way round, and the rows by 4,
	// so the distance is 4. Half the width, 40 columns, is the farthest along a row: 20.
	const case_t cases[] = {
		{ 0, 0, 0, 0, 0 },
		{ 0, 0, 2, 0, 1 },
		{ 0, 0, 1, 1, 1 },
		{ 0, 0, 0, 2, 1 },
		{ 0, 0, 4, 2, 3 },
		{ 0, 0, 78, 0, 1 },
		{ 2, 0, 78, 0, 2 },
		{ 0, 0, 40, 0, 20 },
		{ 79, 1, 0, 0, 1 },
		{ 1, 5, 77, 1, 4 },
	};
	for (const auto& c : cases) {
		EXPECT_EQ(TileManager::GetDistance(T(c.ax, c.ay), T(c.bx, c.by), 80), c.distance)
			<< c.ax << "," << c.ay << " " << c.bx << "," << c.by;
		// Swapping the two tiles must not change the distance.
		EXPECT_EQ(TileManager::GetDistance(T(c.bx, c.by), T(c.ax, c.ay), 80), c.distance);
	}
}

TEST_F(TileManagerTest, ScriptObjectBeforeTheMap) {
	struct case_t {
		std::string source;
		std::string error_class;
		std::string reason;
	};
	// Surplus arguments to get_map_height are not reported, so the missing map is the error seen
	// there. A plain script object has an empty class name, which is why one expected reason ends
	// after the colon.
	const case_t cases[] = {
		{ "tm.get_map_width();", "OSKGameError", "Map is not ready." },
		{ "tm.get_map_height(1, 2, 3);", "OSKGameError", "Map is not ready." },
		{ "tm.get_tile(1, 1);", "OSKGameError", "Map is not ready." },
		// The argument checks come first.
		{ "tm.get_tile(1.5, 1);", "OSKInvalidCall", "Argument 0 is expected to be Int, found: Float" },
		{ "tm.get_tile(1);", "OSKInvalidCall", "Expected 2 arguments, found 1" },
		{ "tm.get_distance(tile, {});", "OSKInvalidCall",
			"Argument 1 is expected to be object of class Tile, found class: " },
		{ "tm.get_distance(1, tile);", "OSKInvalidCall", "Argument 0 is expected to be Object, found: Int" },
		{ "tm.get_distance(tile, tile);", "OSKGameError", "Map is not ready." },
		{ "tm.on('x');", "OSKInvalidCall", "Expected 2 arguments, found 1" },
		{ "tm.off();", "OSKInvalidCall", "Expected 1 to 2 arguments, found 0" },
	};
	for (const auto& c : cases) {
		const auto outcome = w.Try(c.source, { { "tm", tm }, { "tile", T(1, 1) } });
		EXPECT_EQ(outcome.error_class, c.error_class) << c.source;
		EXPECT_EQ(outcome.reason, c.reason) << c.source;
	}
}

TEST_F(TileManagerTest, HandlersAndTrigger) {
	// The handler gets the object passed to trigger, and its return value becomes the result of
	// trigger. An event without handlers gives false, whether it never had one or lost it through
	// off, which works here without the id.
	const auto outcome = Run(
		"let got = 0;"
		"const id = tm.on('get_tile_resources', (e) => { got = e.v; return { A: 1 }; });"
		"const r = tm.trigger('get_tile_resources', { v: 5 });"
		"const none = tm.trigger('other');"
		"tm.off('get_tile_resources');"
		"return [ r.A, got, none, tm.trigger('get_tile_resources') ];");
	EXPECT_EQ(outcome.reason, "");
	EXPECT_EQ(outcome.value, "[ 1, 5, false, false ]");
}

TEST_F(TileManagerTest, ScriptObject) {
	auto* a = w.Execute("return tm;", { { "tm", tm } });
	auto* b = w.Execute("return tm;", { { "tm", tm } });
	// Every evaluation wraps the manager anew, so the objects differ while both lead back to the
	// same manager.
	EXPECT_NE(a, b);
	EXPECT_EQ(static_cast<osk::value::Object*>(a)->GetObjectClass(), "TileManager");
	// The seven are get_map_width, get_map_height, get_tile, get_distance, on, off and trigger.
	EXPECT_EQ(static_cast<osk::value::Object*>(a)->GetProperties().size(), 7u);
	EXPECT_EQ(TileManager::Unwrap(a), tm);
	EXPECT_EQ(Run("tm.get_tile = 1;").reason, "Property is read-only");
	EXPECT_NE(tm->GetFullName().find("Object::TileManager::#"), std::string::npos);
}

}  // namespace
