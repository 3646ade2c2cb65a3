#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "config/Config.h"
#include "game/BackendRequest.h"
#include "game/FrontendRequest.h"
#include "game/backend/Game.h"
#include "game/backend/Random.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/Types.h"
#include "support/LogCapture.h"

namespace {

using game::FrontendRequest;
using game::backend::Game;
using game::backend::MT_Response;

class GameTest : public ::testing::Test {
protected:
	void SetUp() override { game.Start(); }
	void TearDown() override { game.Stop(); }

	// Answers the request on the "game thread" and fetches the answer.
	MT_Response Answer(const Game::mt_id_t id) {
		game.Iterate();
		return game.MT_GetResponse(id);
	}

	std::vector<FrontendRequest>* Fetch(MT_Response& response) {
		response = Answer(game.MT_GetFrontendRequests());
		EXPECT_EQ(response.result, game::backend::R_SUCCESS);
		return response.data.frontend_requests;
	}

	test::LogCapture log;
	Game game;
};

TEST_F(GameTest, RequestIdsRiseAndAPingIsAnswered) {
	const auto first = game.MT_Ping();
	const auto second = game.MT_Ping();
	EXPECT_EQ(second, first + 1);
	// Not answered before the game thread ran: a zeroed response.
	EXPECT_EQ(game.MT_GetResponse(first).result, game::backend::R_NONE);
	MT_Response response = Answer(first);
	EXPECT_EQ(response.result, game::backend::R_SUCCESS);
	EXPECT_EQ(response.op, game::backend::OP_PING);
	// A fetched answer is gone.
	EXPECT_EQ(game.MT_GetResponse(first).result, game::backend::R_NONE);
	EXPECT_EQ(game.MT_GetResponse(second).result, game::backend::R_SUCCESS);
}

TEST_F(GameTest, FrontendRequestsAreHandedOverWholeInOrder) {
	MT_Response response;
	EXPECT_EQ(Fetch(response), nullptr);

	FrontendRequest own(FrontendRequest::FR_TURN_ADVANCE);
	own.data.turn_advance.turn_id = 3;
	game.AddFrontendRequest(own);
	game.ShowLoader("Loading");
	game.HideLoader();
	game.Quit("Lost connection to server");

	auto* queue = Fetch(response);
	ASSERT_NE(queue, nullptr);
	ASSERT_EQ(queue->size(), 4u);
	EXPECT_EQ(queue->at(0).data.turn_advance.turn_id, 3u);
	EXPECT_EQ(*queue->at(1).data.loader_show.text, "Loading");
	EXPECT_EQ(queue->at(2).type, FrontendRequest::FR_LOADER_HIDE);
	EXPECT_EQ(*queue->at(3).data.quit.reason, "Lost connection to server");
	game.DestroyResponse(response);

	// The next fetch starts from an empty queue.
	EXPECT_EQ(Fetch(response), nullptr);
}

// While a game is set up its errors go to its view, which logs and shows
// them; between games (the menu, the lobby) no view fetches the queue, and
// the next start empties it: the error is logged at once and kept for the
// application's error popup instead.
TEST_F(GameTest, ErrorsGoToTheGamesViewOrToThePopup) {
	osk::ExecutionPointer ep;
	const osk::Exception scripted(osk::EC_GAME, "bad move", nullptr, osk::si_t{}, ep);
	const auto logged = [this](const std::string& text) {
		for (const auto& line : log.Lines()) {
			if (line.find(text) != std::string::npos) {
				return true;
			}
		}
		return false;
	};
	for (const auto state : { Game::GS_INITIALIZING, Game::GS_RUNNING, Game::GS_NONE }) {
		SCOPED_TRACE(state);
		game.SetGameStateForTest(state);
		log.Clear();
		game.ReportError(std::runtime_error("boom"));
		game.ReportError(scripted);
		MT_Response response;
		auto* queue = Fetch(response);
		const auto popup = game.TakeErrorsForPopup();
		if (state == Game::GS_NONE) {
			EXPECT_EQ(queue, nullptr);
			ASSERT_EQ(popup.size(), 2u);
			EXPECT_EQ(popup[0], "Script error: boom");
			EXPECT_EQ(popup[1].rfind("Script error: Unhandled exception (OSKGameError): bad move", 0), 0u);
			EXPECT_TRUE(logged("boom"));
			EXPECT_TRUE(logged("Unhandled exception (OSKGameError): bad move"));
			EXPECT_TRUE(game.TakeErrorsForPopup().empty());
		}
		else {
			ASSERT_NE(queue, nullptr);
			ASSERT_EQ(queue->size(), 2u);
			EXPECT_EQ(*queue->at(0).data.error.what, "Script error: boom");
			EXPECT_EQ(queue->at(0).data.error.stacktrace, nullptr);
			ASSERT_NE(queue->at(1).data.error.stacktrace, nullptr);
			EXPECT_NE(queue->at(1).data.error.stacktrace->find("Unhandled exception (OSKGameError): bad move"),
				std::string::npos);
			EXPECT_TRUE(popup.empty());
			// The view logs what it shows.
			EXPECT_FALSE(logged("boom"));
		}
		game.DestroyResponse(response);
	}
	// What the view of a game never fetched is logged as the reset drops it.
	game.SetGameStateForTest(Game::GS_RUNNING);
	game.ReportError(std::runtime_error("unseen"));
	EXPECT_FALSE(logged("unseen"));
	game.ResetGame();
	EXPECT_TRUE(logged("Script error: unseen"));
	EXPECT_TRUE(game.TakeErrorsForPopup().empty());
}

// The loader text reaches the main thread from inside long map work:
// requests that arrived meanwhile are answered before the work returns, but
// for those that would change the game. Anywhere else (a connection's
// callback) the text is only queued, and no request runs inside the caller.
TEST_F(GameTest, LoaderTextAnswersPendingRequestsOnlyInsideMapWork) {
	const auto outside = game.MT_GetFrontendRequests();
	game.SetLoaderText("Waiting for server");
	EXPECT_EQ(game.MT_GetResponse(outside).result, game::backend::R_NONE);
	MT_Response response = Answer(outside);
	ASSERT_EQ(response.result, game::backend::R_SUCCESS);
	ASSERT_NE(response.data.frontend_requests, nullptr);
	ASSERT_EQ(response.data.frontend_requests->size(), 1u);
	EXPECT_EQ(*response.data.frontend_requests->at(0).data.loader_text.text, "Waiting for server");
	game.DestroyResponse(response);

	const auto inside = game.MT_GetFrontendRequests();
	const auto reset = game.MT_Reset();
	{
		const Game::MapWork work(&game);
		game.SetLoaderText("Generating map");
		response = game.MT_GetResponse(inside);
		EXPECT_EQ(game.MT_GetResponse(reset).result, game::backend::R_NONE);
	}
	ASSERT_EQ(response.result, game::backend::R_SUCCESS);
	ASSERT_NE(response.data.frontend_requests, nullptr);
	ASSERT_EQ(response.data.frontend_requests->size(), 1u);
	EXPECT_EQ(response.data.frontend_requests->at(0).type, FrontendRequest::FR_LOADER_TEXT);
	EXPECT_EQ(*response.data.frontend_requests->at(0).data.loader_text.text, "Generating map");
	game.DestroyResponse(response);
	response = Answer(reset);
	EXPECT_EQ(response.result, game::backend::R_SUCCESS);
	game.DestroyResponse(response);
}

TEST_F(GameTest, MapDataIsPendingUntilTheGameRuns) {
	MT_Response response = Answer(game.MT_GetMapData());
	EXPECT_EQ(response.result, game::backend::R_PENDING);
}

TEST_F(GameTest, BackendRequestBatches) {
	// Batches come from the view of a game.
	game.SetGameStateForTest(Game::GS_RUNNING);
	MT_Response response = Answer(game.MT_SendBackendRequests({}));
	EXPECT_EQ(response.result, game::backend::R_SUCCESS);

	std::vector<game::BackendRequest> batch(2, game::BackendRequest(game::BackendRequest::BR_NONE));
	response = Answer(game.MT_SendBackendRequests(batch));
	EXPECT_EQ(response.result, game::backend::R_ERROR);
	auto* queue = Fetch(response);
	ASSERT_NE(queue, nullptr);
	// One error for the batch: the second request was not handled.
	ASSERT_EQ(queue->size(), 1u);
	EXPECT_EQ(*queue->at(0).data.error.what, "Script error: unknown backend request type: 0");
	game.DestroyResponse(response);
}

TEST_F(GameTest, UnknownAndDeprecatedOpsAreProgrammingErrors) {
	for (const auto& c : std::vector<std::pair<uint32_t, std::string>>{
			 { 8, "deprecated: OP_ADD_EVENT" }, { 0, "unknown request op 0" }, { 99, "unknown request op 99" } }) {
		game::backend::MT_Request request;
		request.op = static_cast<game::backend::op_t>(c.first);
		// The entry stays marked as in progress: the error ends the program,
		// and Stop clears the table.
		game.MT_CreateRequest(request);
		try {
			game.Iterate();
			ADD_FAILURE() << c.second;
		}
		catch (const std::runtime_error& e) {
			EXPECT_EQ(std::string(e.what()), c.second);
		}
	}
}

// Stop releases what is still in the table: the request data and the
// answered responses, once each (AddressSanitizer sees a double free or a
// leak).
TEST_F(GameTest, StopReleasesEveryRequestOnce) {
	game.MT_SaveMap("/tmp/unsaved");
	game.MT_SendBackendRequests({ game::BackendRequest(game::BackendRequest::BR_ANIMATION_FINISHED) });
	game.AddFrontendRequest(FrontendRequest(FrontendRequest::FR_LOADER_HIDE));
	game.MT_GetFrontendRequests();
	game.Iterate();
	game.MT_SaveMap("/tmp/unanswered");
	game.Stop();
	game.Start();
}

TEST_F(GameTest, EventIdsCountPerGameFromTheOwnSlot) {
	EXPECT_EQ(game.NewEventId(), "0_1");
	game.SetSlotNum(2);
	EXPECT_EQ(game.NewEventId(), "2_2");
	game.ResetGame();
	EXPECT_EQ(game.GetSlotNum(), 0u);
	game.SetSlotNum(2);
	EXPECT_EQ(game.NewEventId(), "2_1");
}

TEST_F(GameTest, WriteAccessOnlyInsideWithRW) {
	osk::ExecutionPointer ep;
	const osk::si_t si;
	const auto check = [&] { game.CheckRW(nullptr, si, ep); };
	try {
		check();
		ADD_FAILURE() << "no write access expected";
	}
	catch (const osk::Exception& e) {
		EXPECT_EQ(e.error_class, "OSKGameError");
		EXPECT_EQ(e.reason, "Game state is read-only. Try using events?");
	}
	game.WithRW([&] {
		// Nested steps count, and the inner end leaves the outer its access.
		game.WithRW(check);
		EXPECT_NO_THROW(check());
	});
	// A failing step brings the counter down too.
	EXPECT_THROW(game.WithRW([] { throw std::runtime_error("step failed"); }), std::runtime_error);
	EXPECT_THROW(check(), osk::Exception);
}

TEST(GameStartTest, QuickstartSeedSetsTheGeneratorState) {
	config::Config config("torvin");
	const char* argv[] = { "torvin", "--quickstart", "--quickstart-seed", "1:2:3:4" };
	config.Parse(4, argv);
	test::LogCapture log(&config);
	Game game;
	game.Start();
	ASSERT_NE(game.GetRandom(), nullptr);
	EXPECT_EQ(game.GetRandom()->GetStateString(), "1:2:3:4");
	game.GetRandom()->GetUInt(0, 9);
	// The generator stays with the module, seeded anew by each start.
	game.Stop();
	game.Start();
	EXPECT_EQ(game.GetRandom()->GetStateString(), "1:2:3:4");
	game.Stop();
}

}  // namespace
