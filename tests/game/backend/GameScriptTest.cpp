// The game's script object, turns and event processing through it, on a
// game module linked to a state (single player: the master).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "game/FrontendRequest.h"
#include "game/backend/Game.h"
#include "game/backend/Player.h"
#include "game/backend/State.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "osk/Exception.h"
#include "osk/Value.h"
#include "osk/value/Array.h"
#include "game/backend/Random.h"
#include "support/ScriptOutcome.h"
#include "support/TestGame.h"

namespace {

using game::FrontendRequest;
using game::backend::Game;
using game::backend::MT_Response;
using test::ScriptOutcome;

// Runs short scripts against the game's script object and compares the text of their result, or
// the class and reason of their error, with what is expected. Try does the running and the
// catching, and TryRW puts the same run inside the game's write access. What the scripts cause on
// the view's side is read back with Fetch, which empties the queue of frontend requests. The
// script variable t keeps its members from one run to the next, so a handler registered in one
// call can leave its trace for a later one. GoogleTest builds a new fixture, and so a new world,
// for each test.
class GameScriptTest : public ::testing::Test {
protected:
	GameScriptTest()
		: world(7) {
		// Seats 0 and 2 of the seven hold players and the rest stay open. The tests rely on this:
		// 1 and 3 are valid indexes without a player, and 7 is the first index past the end.
		world.Seat(0, "Zak");
		world.Seat(2, "Lal");
	}

	// Turns a script run into plain text: a null result becomes "null", and a script exception
	// becomes its class and reason. An empty reason therefore means that the script ran through.
	// Exceptions of other types are not caught and fail the test.
	ScriptOutcome Try(const std::string& source) {
		ScriptOutcome outcome;
		try {
			const osk::Value* value = world.Execute(source);
			outcome.value = value ? value->ToString() : "null";
		}
		catch (const osk::Exception& e) {
			outcome.error_class = e.error_class;
			outcome.reason = e.reason;
		}
		return outcome;
	}
	// The same with write access, as inside an apply step.
	ScriptOutcome TryRW(const std::string& source) {
		ScriptOutcome outcome;
		// Try catches the script's exception inside the callback, so a failing script does not
		// unwind through WithRW.
		world.GetGame()->WithRW([&]() { outcome = Try(source); });
		return outcome;
	}

	// Plays the view's side of a request in one thread: it queues the question, lets the game
	// answer it, then collects the answer by its id. Fetched requests are gone from the game, so a
	// second call returns just what was added since.
	std::vector<FrontendRequest> Fetch() {
		Game* game = world.GetGame();
		const auto id = game->MT_GetFrontendRequests();
		game->ProcessRequests();
		MT_Response response = game->MT_GetResponse(id);
		std::vector<FrontendRequest> requests;
		if (response.data.frontend_requests) {
			// The list is copied out because the response that holds it is destroyed before the
			// return.
			requests = *response.data.frontend_requests;
		}
		game->DestroyResponse(response);
		return requests;
	}

	test::TestGame world;
};

TEST_F(GameScriptTest, PlayersBySlot) {
	auto* state = world.GetState();
	EXPECT_EQ(game::backend::Player::Unwrap(world.Execute("return game.get_player(2);")),
		state->slots->GetSlot(2)->GetPlayer());
	// Without an argument get_player answers for the own slot, so moving that slot to 2 must yield
	// the same player as asking for 2.
	world.GetGame()->SetSlotNum(2);
	EXPECT_EQ(game::backend::Player::Unwrap(world.Execute("return game.get_player();")),
		state->slots->GetSlot(2)->GetPlayer());
	// Open seats are left out.
	auto* players = static_cast<osk::value::Array*>(world.Execute("return game.get_players();"));
	// The cast above checks nothing, so the type has to be asserted before the elements are read.
	ASSERT_EQ(players->type, osk::Value::T_ARRAY);
	ASSERT_EQ(players->elements.size(), 2u);
	// Positions in the array are not slot numbers: with seat 1 open, the player of seat 2 is
	// element 1.
	EXPECT_EQ(game::backend::Player::Unwrap(players->elements[1]), state->slots->GetSlot(2)->GetPlayer());
}

// An open seat counts as having completed its turn, so is_turn_complete(1) is true while seated
// player 0 is still false. Index 7 is refused as one past the last slot, and is_master accepts
// surplus arguments.
TEST_F(GameScriptTest, SlotMembersCheckTheirIndex) {
	struct Case {
		std::string source;
		std::string value;
		std::string reason;
	};
	for (const auto& c : std::vector<Case>{
			 { "return game.get_player(9);", "", "Player id 9 not found" },
			 { "return game.is_turn_complete(1);", "true", "" },
			 { "return game.is_turn_complete(0);", "false", "" },
			 { "return game.is_turn_complete(7);", "", "Player id 7 not found" },
			 { "return game.is_master(1, 2, 3);", "true", "" },
			 { "return game.is_slave();", "false", "" },
			 { "return game.get_player(0 - 1);", "", "Player id -1 not found" },
		 }) {
		SCOPED_TRACE(c.source);
		const auto outcome = Try(c.source);
		// An empty reason in the table marks a call that must succeed, so its value is compared
		// instead of an error.
		if (c.reason.empty()) {
			EXPECT_EQ(outcome.reason, "");
			EXPECT_EQ(outcome.value, c.value);
		}
		else {
			EXPECT_EQ(outcome.reason, c.reason);
			EXPECT_EQ(outcome.error_class, "OSKGameError");
		}
	}
}

// Write access is checked before anything else, even a missing argument.
TEST_F(GameScriptTest, TurnMembersNeedWriteAccessThenValidArguments) {
	for (const std::string call : { "game.complete_turn()", "game.uncomplete_turn(0)", "game.advance_turn(2)" }) {
		SCOPED_TRACE(call);
		const auto outcome = Try(call + ";");
		EXPECT_EQ(outcome.error_class, "OSKGameError");
		EXPECT_EQ(outcome.reason, "Game state is read-only. Try using events?");
	}
	struct Case {
		std::string call;
		std::string error_class;
		std::string reason;
	};
	// With write access the remaining checks show: argument count, argument type, whether the slot
	// exists, and whether a player sits in it. Slot 99 does not exist, while 1 and 3 exist but are
	// open, which gives a different reason.
	for (const auto& c : std::vector<Case>{
			 { "game.complete_turn()", "OSKInvalidCall", "Expected 1 arguments, found 0" },
			 { "game.advance_turn('2')", "OSKInvalidCall", "Argument 0 is expected to be Int, found: String" },
			 { "game.complete_turn(99)", "OSKGameError", "Player id 99 not found" },
			 { "game.complete_turn(1)", "OSKGameError", "Player id 1 is not player" },
			 { "game.uncomplete_turn(3)", "OSKGameError", "Player id 3 is not player" },
		 }) {
		SCOPED_TRACE(c.call);
		const auto outcome = TryRW(c.call + ";");
		EXPECT_EQ(outcome.error_class, c.error_class);
		EXPECT_EQ(outcome.reason, c.reason);
	}
}

// Follows one turn start through the scripts, the log, the players and the view's requests, then
// checks which completions change the own status. The steps build on each other, and each Fetch
// clears the queue for the next check.
TEST_F(GameScriptTest, AdvanceTurnStartsTheTurnForEveryone) {
	auto* lal = world.GetState()->slots->GetSlot(2)->GetPlayer();
	// Lal has completed the turn beforehand, so that finding it not completed later proves that
	// the advance cleared it.
	lal->CompleteTurn();
	// The handler appends the year instead of setting it, so a turn event sent twice would read
	// "21052105".
	ASSERT_EQ(Try("t.years = ''; game.on('turn', (e) => { t.years = t.years + #to_string(e.year); }); return 0;")
				  .reason,
		"");
	ASSERT_EQ(TryRW("game.advance_turn(5);").reason, "");
	EXPECT_EQ(Try("return game.get_turn();").value, "5");
	EXPECT_EQ(Try("return game.get_year();").value, "2105");
	EXPECT_EQ(Try("return t.years;").value, "2105");
	EXPECT_TRUE(world.Logged("Turn started: 5"));
	EXPECT_FALSE(lal->IsTurnCompleted());
	// The own slot has no units: complete at once.
	EXPECT_TRUE(world.Logged("Sending turn complete status: 1"));
	EXPECT_TRUE(world.GetGame()->IsTurnComplete());
	const auto requests = Fetch();
	// The two requests are read by index below, so their number is asserted first. More may follow
	// them.
	ASSERT_GE(requests.size(), 2u);
	EXPECT_EQ(requests[0].type, FrontendRequest::FR_TURN_ADVANCE);
	EXPECT_EQ(requests[0].data.turn_advance.turn_id, 5u);
	EXPECT_EQ(requests[1].type, FrontendRequest::FR_TURN_STATUS);
	EXPECT_EQ(requests[1].data.turn_status.status, game::backend::turn::TS_TURN_COMPLETE);

	// Nothing changed: nothing more is reported.
	world.GetGame()->CheckTurnComplete();
	EXPECT_TRUE(Fetch().empty());

	// Another player's completion or its undoing changes only that player:
	// the own status stays (its button would otherwise wait for the others
	// and take back a turn that this player never ended).
	ASSERT_EQ(TryRW("game.complete_turn(2);").reason, "");
	EXPECT_TRUE(lal->IsTurnCompleted());
	EXPECT_TRUE(Fetch().empty());
	// This also prepares the last step: with Lal unfinished again, the own completion has somebody
	// to wait for.
	ASSERT_EQ(TryRW("game.uncomplete_turn(2);").reason, "");
	EXPECT_FALSE(lal->IsTurnCompleted());
	EXPECT_TRUE(Fetch().empty());
	// The own completion waits for the others.
	ASSERT_EQ(TryRW("game.complete_turn(0);").reason, "");
	const auto waiting = Fetch();
	// One request, the change of the own status: seat 0 is done but seat 2 is not, so the status
	// is waiting and not complete.
	ASSERT_EQ(waiting.size(), 1u);
	EXPECT_EQ(waiting[0].data.turn_status.status, game::backend::turn::TS_WAITING_FOR_PLAYERS);
}

TEST_F(GameScriptTest, TurnStatusReachesTheScripts) {
	// The first handler sets the text and the second appends to it, so the expected result needs
	// both events, in the order they are sent.
	ASSERT_EQ(Try("t.seen = ''; game.on('turn_status', (e) => { t.seen = e.status; }); "
				  "game.on('message', (e) => { t.seen = t.seen + '/' + e.text; }); return 0;")
				  .reason,
		"");
	world.GetGame()->SetTurnStatus(game::backend::turn::TS_WAITING_FOR_PLAYERS);
	world.GetGame()->Message("hello");
	EXPECT_EQ(Try("return t.seen;").value, "waiting_for_players/hello");
}

TEST_F(GameScriptTest, CustomValuesOnlyDuringStart) {
	const auto refused = Try("game.set('x', 1);");
	EXPECT_EQ(refused.reason, "Game custom values can only be set during initialization");
	// The refused set must leave nothing behind. The value is compared with the script's own text
	// for undefined, so the test does not depend on how that is spelled.
	EXPECT_EQ(Try("return game.get('x');").value, Try("return undefined;").value);
}

// Handler ids are 16-bit: a wider number names no handler, rather than the
// one its low bits would give; the game's and a player's objects alike.
TEST_F(GameScriptTest, HandlerIdsBeyondSixteenBitsNameNoHandler) {
	// Both numbers have 1 as their low 16 bits: 65537 - 65536 = 1 and -65535 + 65536 = 1. That is
	// the id of the handler registered below, so an id cut to 16 bits would remove it.
	for (const char* object : { "game", "game.get_player(0)" }) {
		SCOPED_TRACE(object);
		const std::string o = std::string("let o = ") + object + "; ";
		// Each Try is a separate run, so the declaration of o is put in front of each source. Both
		// objects hand out 1 as their first id, so they number their handlers separately.
		ASSERT_EQ(Try(o + "return o.on('q', (e) => { return 5; });").value, "1");
		for (const auto& [id, shown] : { std::pair{ "65537", "65537" }, { "0 - 65535", "-65535" } }) {
			const auto refused = Try(o + "o.off('q', " + id + ");");
			EXPECT_EQ(refused.error_class, "OSKInvalidCall") << id;
			EXPECT_EQ(refused.reason, std::string("Callback [q/") + shown + "] not found") << id;
		}
		EXPECT_EQ(Try(o + "return o.trigger('q');").value, "5");
		// The real id does remove the handler, and a trigger that finds none answers false.
		EXPECT_EQ(Try(o + "o.off('q', 1); return o.trigger('q');").value, "false");
	}
}

// The world is linked to a state but no game has started: the map is refused while the settings
// can already be read. The last two calls separate an object of the wrong class, reported by
// class, from a value that is no object, reported by type.
TEST_F(GameScriptTest, MembersWithoutAGameAnswerPlainly) {
	EXPECT_EQ(Try("return game.is_started();").value, "false");
	EXPECT_EQ(Try("return game.get_map();").reason, "Map not initialized");
	EXPECT_EQ(Try("game.random = 1;").reason, "Property is read-only");
	EXPECT_EQ(Try("return game.get_settings();").reason, "");
	EXPECT_EQ(Try("game.select_tile(game);").reason,
		"Argument 0 is expected to be object of class Tile, found class: Game");
	EXPECT_EQ(Try("game.select_tile(1);").reason, "Argument 0 is expected to be Object, found: Int");
}

TEST_F(GameScriptTest, RandomOnlyForTheMasterAndAfterItsChecks) {
	EXPECT_EQ(Try("return game.random.get_int(5, 5);").value, "5");
	// Taken after the valid draw above, so the comparison after the loop covers the refused calls
	// alone.
	const auto before = world.GetGame()->GetRandom()->GetState();
	struct Case {
		std::string call;
		std::string reason;
	};
	// The range reasons print the maximum first: get_int(1, 0) has maximum 0 and minimum 1, hence
	// "0 < 1".
	for (const auto& c : std::vector<Case>{
			 { "get_int(1, 0)", "Maximum value is smaller than minimum ( 0 < 1 )" },
			 { "get_float(2.0, 1.0)", "Maximum value is smaller than minimum ( 1.000000 < 2.000000 )" },
			 { "get_int(0.5, 1)", "Argument 0 is expected to be Int, found: Float" },
			 { "get_int(1, 2, 3)", "Expected 2 arguments, found 3" },
		 }) {
		SCOPED_TRACE(c.call);
		const auto outcome = Try("return game.random." + c.call + ";");
		EXPECT_EQ(outcome.error_class, "OSKInvalidCall");
		EXPECT_EQ(outcome.reason, c.reason);
	}
	// Refusals drew nothing.
	EXPECT_EQ(world.GetGame()->GetRandom()->GetState(), before);
	// Both bounds belong to the range, so -3 and 3 are valid results. The draws check the limits,
	// not that each value turns up.
	for (int i = 0; i < 50; i++) {
		const int value = std::stoi(Try("return game.random.get_int(0 - 3, 3);").value);
		EXPECT_GE(value, -3);
		EXPECT_LE(value, 3);
	}
}

// The generator lives as long as the module: a member a script kept from a
// stopped game is refused as any draw without a game is, and the main thread
// may wrap the game while the game thread starts and stops it.
TEST_F(GameScriptTest, RandomMembersOutliveAStop) {
	// Storing the member in t keeps it reachable after the run, so that it can be called once the
	// game has stopped.
	ASSERT_EQ(Try("t.get_int = game.random.get_int; return t.get_int(5, 5);").value, "5");
	Game* game = world.GetGame();
	game->Stop();
	const auto outcome = Try("return t.get_int(1, 2);");
	EXPECT_EQ(outcome.error_class, "OSKInvalidCall");
	EXPECT_EQ(outcome.reason, "Only master is allowed to generate random values");

	// Tells the main thread when the starts and stops are over. It is atomic because one thread
	// writes it while the other polls it.
	std::atomic<bool> done{ false };
	std::thread module([&]() {
		for (int i = 0; i < 20; i++) {
			game->Start();
			game->Stop();
		}
		done.store(true);
	});
	while (!done.load()) {
		world.Run([&](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			game->Wrap(space, ctx, si, ep);
		});
	}
	// The join comes before the last Start, so the two threads never start or stop the game at the
	// same time.
	module.join();
	// The thread's last call was a Stop, so this Start lets the fixture end with a started game.
	game->Start();
}

// register_event: checks in order; a duplicate name wins over a bad handler.
TEST_F(GameScriptTest, RegisteringHandlers) {
	// There is no resolve here and the registration still succeeds: that step is optional. If it
	// is given, it must be callable, as the case with "resolve: 3" shows.
	const std::string ok = "{ validate: (e) => {}, apply: (e) => {}, rollback: (e) => {} }";
	// Has to come before the table: the duplicate case and the case of bad event data both need
	// 'move' to be registered.
	EXPECT_EQ(Try("game.register_event('move', " + ok + ");").reason, "");
	struct Case {
		std::string call;
		std::string error_class;
		std::string reason;
	};
	// The refused registrations leave 'x' free, so the cases can reuse the name. An empty class is
	// an expected value here, not a sign of success, since each case has a reason.
	for (const auto& c : std::vector<Case>{
			 { "game.register_event('move', 5)", "", "Event already registered: move" },
			 { "game.register_event('x')", "OSKInvalidCall", "Expected 2 arguments, found 1" },
			 { "game.register_event(1, {})", "OSKInvalidCall", "Argument 0 is expected to be String, found: Int" },
			 { "game.register_event('x', 1)", "OSKInvalidCall", "Argument 1 is expected to be Object, found: Int" },
			 { "game.register_event('x', { apply: (e) => {}, rollback: (e) => {} })", "",
				 "Event handler does not provide validate method" },
			 { "game.register_event('x', { validate: (e) => {}, resolve: 3, apply: (e) => {}, rollback: (e) => {} })",
				 "", "Event handler does not provide resolve method" },
			 { "game.register_event('x', { validate: (e) => {}, rollback: (e) => {} })", "",
				 "Event handler does not provide apply method" },
			 { "game.register_event('x', { validate: (e) => {}, apply: (e) => {} })", "",
				 "Event handler does not provide rollback method" },
			 { "game.event('nothing', {})", "", "Unknown event: nothing" },
			 { "game.event('move', game)", "OSKGameError",
				 "Invalid event data - expected: primitive object, found: Game" },
		 }) {
		SCOPED_TRACE(c.call);
		const auto outcome = Try(c.call + ";");
		EXPECT_EQ(outcome.error_class, c.error_class);
		EXPECT_EQ(outcome.reason, c.reason);
	}
}

#if __has_include("game/backend/event/Event.h")
// On the master: validate, resolve, apply with write access; refusals are
// logged; an apply step's own events wait for the next batch.
TEST_F(GameScriptTest, EventsAreValidatedResolvedAndAppliedOnTheMaster) {
	// Three events are queued. The move of 2 steps passes and resolves to 20, the move of 5
	// exceeds the limit of 3, and the probe tries to change the turn from its validate step. A
	// validate step accepts by returning nothing and refuses by returning a text.
	ASSERT_EQ(Try(R"(
		t.log = '';
		game.register_event('move', {
			validate: (e) => { if (e.data.steps > 3) { return 'Unit is out of moves'; } },
			resolve: (e) => { return e.data.steps * 10; },
			apply: (e) => {
				t.log = t.log + #to_string(e.caller) + ':' + #to_string(e.data.steps) + ':' + #to_string(e.resolved);
				game.advance_turn(1);
				game.event('note', {});
				return 'done';
			},
			rollback: (e) => { t.log = t.log + 'rollback'; },
		});
		game.register_event('note', {
			validate: (e) => { return true; },
			apply: (e) => { t.log = t.log + 'note'; },
			rollback: (e) => {},
		});
		game.register_event('probe', {
			validate: (e) => { game.advance_turn(3); },
			apply: (e) => {},
			rollback: (e) => {},
		});
		game.event('move', { steps: 2 });
		game.event('move', { steps: 5 });
		game.event('probe', {});
		return 0;
	)").reason, "");
	Game* game = world.GetGame();
	// Events run in a game that runs, whose view is told of their errors.
	game->SetGameStateForTest(Game::GS_RUNNING);
	world.Run([&](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
		game->ProcessEvents();
	});
	// Caller 0, 2 steps, resolved to 20. Neither the refused move nor the note has added anything.
	EXPECT_EQ(Try("return t.log;").value, "0:2:20");
	EXPECT_TRUE(world.Logged("Event rejected: Unit is out of moves"));
	// Turn 1 comes from the apply step of the accepted move; the probe's attempt at turn 3 had no
	// effect.
	EXPECT_EQ(game->GetTurnId(), 1u);
	// The validate step without write access failed; its error reached the view.
	bool read_only_reported = false;
	for (const auto& request : Fetch()) {
		// The type is tested first because the error text is read just for requests that carry an
		// error.
		if (request.type == FrontendRequest::FR_ERROR &&
			request.data.error.what->find("Game state is read-only") != std::string::npos) {
			read_only_reported = true;
		}
	}
	EXPECT_TRUE(read_only_reported);
	// The event queued by the apply step runs in the next batch, and its
	// validate answer "true" refuses it.
	world.Run([&](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
		game->ProcessEvents();
	});
	// The unchanged text shows that the apply step of the refused note did not run.
	EXPECT_EQ(Try("return t.log;").value, "0:2:20");
	EXPECT_TRUE(world.Logged("Event rejected: unexpected result type from handler: Bool"));
	// No step left write access behind.
	EXPECT_EQ(Try("game.advance_turn(1);").reason, "Game state is read-only. Try using events?");
}

// From C++ an unknown event name is passed over without an exception, unlike the script's
// game.event, which raises "Unknown event". The known event queued after it still runs.
TEST_F(GameScriptTest, AddEventIgnoresUnknownNamesAndUsesTheOwnSlot) {
	Game* game = world.GetGame();
	ASSERT_EQ(Try("t.ids = ''; game.register_event('ping', { validate: (e) => {}, "
				  "apply: (e) => { t.ids = t.ids + #to_string(e.caller); }, rollback: (e) => {} }); return 0;")
				  .reason,
		"");
	game->SetSlotNum(2);
	world.Run([&](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
		game->AddEvent(space, ctx, si, ep, "nothing", {});
		game->AddEvent(space, ctx, si, ep, "ping", {});
		game->ProcessEvents();
	});
	// A single 2: ping ran once, with the own slot set above as its caller.
	EXPECT_EQ(Try("return t.ids;").value, "2");
}

#endif

// The reset empties the handlers and events; a second reset only clears.
TEST_F(GameScriptTest, ResetClearsHandlersAndEvents) {
	ASSERT_EQ(Try("game.register_event('a', { validate: (e) => {}, apply: (e) => {}, rollback: (e) => {} }); "
				  "game.on('turn', (e) => {}); return 0;")
				  .reason,
		"");
	Game* game = world.GetGame();
	game->ResetGame();
	game->ResetGame();
	// The same script object still answers after the resets, but its registrations are gone.
	EXPECT_EQ(Try("game.event('a', {});").reason, "Unknown event: a");
	EXPECT_EQ(Try("return game.trigger('turn', {});").value, "false");
	EXPECT_EQ(game->NewEventId(), "0_1");
}

}  // namespace
