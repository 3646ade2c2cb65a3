// Game initialisation on a linked state, single player, and its failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "game/FrontendRequest.h"
#include "game/backend/Game.h"
#include "game/backend/Player.h"
#include "game/backend/Random.h"
#include "game/backend/State.h"
#include "game/backend/faction/Faction.h"
#include "game/backend/faction/FactionManager.h"
#include "game/backend/map/Map.h"
#include "game/backend/settings/MapSettings.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "gc/Space.h"
#include "osk/Value.h"
#include "osk/callable/Native.h"
#include "support/GridBody.h"
#include "support/TestGame.h"

namespace {

using game::FrontendRequest;
using game::backend::Game;
using game::backend::MT_Response;

class GameInitTest : public ::testing::Test {
protected:
	explicit GameInitTest(size_t slots = 16)
		: world(slots) {
		for (int i = 0; i < 14; i++) {
			world.GetState()->GetFM()->Add(
				new game::backend::faction::Faction("f" + std::to_string(i), "Faction " + std::to_string(i)));
		}
		auto& map = world.GetState()->settings.global.map;
		map.type = game::backend::settings::MapSettings::MAP_MAPFILE;
		map.filename = "/nonexistent/torvin-test.map";
		world.GetGame()->GetRandom()->SetState({ 1, 2, 3, 4 });
	}

	MT_Response Answer(const Game::mt_id_t id) {
		world.GetGame()->Iterate();
		return world.GetGame()->MT_GetResponse(id);
	}

	test::TestGame world;
};

// Sixteen players without factions and fourteen factions: the first fourteen
// are all different, then the pool starts again; a chosen faction stays.
TEST_F(GameInitTest, PlayersWithoutAFactionDrawOne) {
	auto* fm = world.GetState()->GetFM();
	std::vector<game::backend::Player*> players;
	for (size_t i = 0; i < 16; i++) {
		players.push_back(world.Seat(i, "p" + std::to_string(i)));
	}
	players[0]->SetFaction(fm->Get("f3"));
	Game* game = world.GetGame();
	MT_Response response = Answer(game->MT_Init());
	game->DestroyResponse(response);
	EXPECT_EQ(players[0]->GetFaction(), fm->Get("f3"));
	std::set<std::string> first;
	for (size_t i = 1; i < 15; i++) {
		ASSERT_NE(players[i]->GetFaction(), nullptr);
		first.insert(players[i]->GetFaction()->id);
	}
	EXPECT_EQ(first.size(), 14u);
	ASSERT_NE(players[15]->GetFaction(), nullptr);
	// Logged after the draw; building the map draws from the generator
	// afterwards, so only the line itself is checked here.
	EXPECT_TRUE(world.LoggedContaining("Game seed: "));

	// The same seed draws the same factions.
	std::vector<std::string> drawn;
	for (auto* player : players) {
		drawn.push_back(player->GetFaction()->id);
	}
	test::TestGame again(16);
	for (int i = 0; i < 14; i++) {
		again.GetState()->GetFM()->Add(
			new game::backend::faction::Faction("f" + std::to_string(i), "Faction " + std::to_string(i)));
	}
	again.GetState()->settings.global.map = world.GetState()->settings.global.map;
	again.GetGame()->GetRandom()->SetState({ 1, 2, 3, 4 });
	std::vector<game::backend::Player*> others;
	for (size_t i = 0; i < 16; i++) {
		others.push_back(again.Seat(i, "q"));
	}
	others[0]->SetFaction(again.GetState()->GetFM()->Get("f3"));
	const auto id = again.GetGame()->MT_Init();
	again.GetGame()->Iterate();
	response = again.GetGame()->MT_GetResponse(id);
	again.GetGame()->DestroyResponse(response);
	for (size_t i = 0; i < 16; i++) {
		EXPECT_EQ(others[i]->GetFaction()->id, drawn[i]);
	}
}

// A map file that cannot be read ends the initialisation: the answer is an
// error with the map's text, the state is unlinked, the scripts hear
// "error" before their handlers go, and the view hides its loader.
TEST_F(GameInitTest, UnreadableMapFileFailsTheInitialisation) {
	world.Seat(0, "Zak");
	ASSERT_NO_THROW(world.Execute(
		"t.heard = ''; game.on('initialize', (e) => { t.heard = t.heard + 'i'; }); "
		"game.on('configure', (e) => { t.heard = t.heard + 'c'; }); "
		"game.on('error', (e) => { t.heard = t.heard + '/' + e.error; });"));
	Game* game = world.GetGame();
	MT_Response response = Answer(game->MT_Init());
	ASSERT_EQ(response.result, game::backend::R_ERROR);
	EXPECT_EQ(*response.data.error_text, "Invalid map file format");
	game->DestroyResponse(response);
	EXPECT_EQ(world.Execute("return t.heard;")->ToString(), "ic/Invalid map file format");
	EXPECT_EQ(game->GetState(), nullptr);
	EXPECT_FALSE(game->IsStarted());

	response = Answer(game->MT_GetMapData());
	ASSERT_EQ(response.result, game::backend::R_ERROR);
	EXPECT_EQ(*response.data.error_text, "Invalid map file format");
	game->DestroyResponse(response);

	response = Answer(game->MT_GetFrontendRequests());
	ASSERT_NE(response.data.frontend_requests, nullptr);
	ASSERT_EQ(response.data.frontend_requests->size(), 1u);
	EXPECT_EQ(response.data.frontend_requests->back().type, FrontendRequest::FR_LOADER_HIDE);
	game->DestroyResponse(response);

	// The handlers went with the reset.
	EXPECT_EQ(world.Execute("return game.trigger('error', {});")->ToString(), "false");
}

// An "error" handler that fails, here through a native's
// std::runtime_error, is reported like any handler's error: no game view
// comes for the failed start, so the report goes to the application's error
// popup and the log, whether the handlers run at once or from the queue of
// the space's owner. The failed initialisation still ends as it should, and
// the program goes on.
TEST_F(GameInitTest, AFailingErrorHandlerEndsNothing) {
	world.Seat(0, "Zak");
	Game* game = world.GetGame();
	gc::Space* space = world.GetSpace();
	std::thread::id elsewhere;
	std::thread([&]() { elsewhere = std::this_thread::get_id(); }).join();
	for (const bool queued : { false, true }) {
		SCOPED_TRACE(queued ? "queued" : "at once");
		world.GetState()->SetGame(game);
		game->SetState(world.GetState());
		int heard = 0;
		world.Run([&](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			game->On(space, ctx, si, ep, "error",
				new osk::callable::Native(space, ctx,
					[&heard](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
						const std::vector<osk::Value*>&) -> osk::Value* {
						heard++;
						throw std::runtime_error("no map, no handler");
					}));
		});
		if (queued) {
			space->SetOwnerThread(elsewhere);
		}
		MT_Response response;
		ASSERT_NO_THROW(response = Answer(game->MT_Init()));
		EXPECT_EQ(response.result, game::backend::R_ERROR);
		game->DestroyResponse(response);
		if (queued) {
			space->SetOwnerThread(std::this_thread::get_id());
			ASSERT_NO_THROW(space->ProcessPendingAccumulations());
		}
		EXPECT_EQ(heard, 1);
		EXPECT_EQ(game->GetState(), nullptr);
		EXPECT_EQ(game->TakeErrorsForPopup(), std::vector<std::string>{ "Script error: no map, no handler" });
		EXPECT_TRUE(world.Logged("Script error: no map, no handler"));
		response = Answer(game->MT_GetFrontendRequests());
		ASSERT_NE(response.data.frontend_requests, nullptr);
		ASSERT_FALSE(response.data.frontend_requests->empty());
		EXPECT_EQ(response.data.frontend_requests->back().type, FrontendRequest::FR_LOADER_HIDE);
		game->DestroyResponse(response);
	}
	game->SetState(world.GetState());
}

TEST_F(GameInitTest, AnInitWithoutALinkedStateFails) {
	Game* game = world.GetGame();
	game->SetState(nullptr);
	MT_Response response = Answer(game->MT_Init());
	EXPECT_EQ(response.result, game::backend::R_ERROR);
	game->DestroyResponse(response);
	game->SetState(world.GetState());
}

}  // namespace

namespace {

std::string ReadSeed(const std::string& name) {
	FILE* file = std::fopen((std::string(TORVIN_SOURCE_DIR) + "/fuzz/corpus/GameSnapshot/" + name).c_str(), "rb");
	std::string data;
	if (file) {
		char chunk[4096];
		size_t n;
		while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
			data.append(chunk, n);
		}
		std::fclose(file);
	}
	return data;
}

// The host writes what the client reads: tiles and turn come across, and a
// turn above 0 starts that turn on the client.
TEST(GameSnapshotTest, RoundTrip) {
	test::TestGame host;
	EXPECT_EQ(host.GetGame()->SerializeSnapshot(), "");
	const std::string seed = ReadSeed("narrow-2x5-turn-7");
	ASSERT_FALSE(seed.empty());
	ASSERT_TRUE(host.GetGame()->ReadSnapshot(seed));
	EXPECT_TRUE(host.Logged("Received turn ID: 7"));
	EXPECT_EQ(host.GetGame()->GetTurnId(), 7u);
	const std::string snapshot = host.GetGame()->SerializeSnapshot();
	EXPECT_TRUE(host.Logged("Sending turn ID: 7"));

	test::TestGame client;
	ASSERT_TRUE(client.GetGame()->ReadSnapshot(snapshot));
	EXPECT_EQ(client.GetGame()->GetGameState(), Game::GS_INITIALIZED);
	EXPECT_EQ(client.GetGame()->GetTurnId(), 7u);
	EXPECT_EQ(client.GetGame()->GetMap()->GetWidth(), host.GetGame()->GetMap()->GetWidth());
	EXPECT_EQ(client.GetGame()->GetMap()->GetHeight(), host.GetGame()->GetMap()->GetHeight());
	EXPECT_EQ(client.GetGame()->SerializeSnapshot(), snapshot);

	// Turn 0 starts no turn; a broken snapshot is refused with the warning.
	test::TestGame late;
	ASSERT_TRUE(late.GetGame()->ReadSnapshot(ReadSeed("cleared-4x4-turn-0")));
	EXPECT_FALSE(late.Logged("Received turn ID: 0"));
	EXPECT_EQ(late.GetGame()->GetTurnId(), 0u);
	test::TestGame broken;
	for (const std::string name : { "sections-missing", "negative-turn", "empty" }) {
		SCOPED_TRACE(name);
		EXPECT_FALSE(broken.GetGame()->ReadSnapshot(ReadSeed(name)));
		EXPECT_EQ(broken.GetGame()->GetGameState(), Game::GS_NONE);
	}
	EXPECT_TRUE(broken.Logged("WARNING: failed to unpack world snapshot (code=3)"));
}

// A host's world past the grid's limits is refused as a whole, though every
// tile and section is there: a client would build some 25 KB of cells for
// each tile of it.
TEST(GameSnapshotTest, AWorldFarLargerThanAnyPlanetIsRefused) {
	// The tiles, four empty sections and the turn.
	const auto snapshot = [](uint32_t width, uint32_t height) {
		const std::string empty = test::StringItem("");
		return test::StringItem(test::GridBody(width, height)) + empty + empty + empty + empty + test::IntItem(3);
	};
	test::TestGame largest;
	ASSERT_TRUE(largest.GetGame()->ReadSnapshot(snapshot(180, 90)));
	EXPECT_EQ(largest.GetGame()->GetTurnId(), 3u);
	test::TestGame client;
	EXPECT_FALSE(client.GetGame()->ReadSnapshot(snapshot(258, 128)));
	EXPECT_EQ(client.GetGame()->GetGameState(), Game::GS_NONE);
	EXPECT_TRUE(client.Logged("map size too large ( 258 x 128 )"));
}

}  // namespace
