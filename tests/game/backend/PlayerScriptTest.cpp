// The player's script object: read-only values, handlers, the members that
// change game state and their write check, and the player in serialised
// script values.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "GameStateWorld.h"
#include "game/backend/faction/Faction.h"
#include "game/backend/faction/FactionManager.h"
#include "game/backend/base/Base.h"
#include "game/backend/base/production/Custom.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/Tiles.h"
#include "osk/Value.h"
#include "osk/callable/Native.h"
#include "osk/value/Object.h"
#include "osk/value/Undefined.h"
#include "types/Buffer.h"

namespace {

using game::backend::Player;
using game::backend::slot::Slot;

// Runs script snippets against a player in seat 2 of a small game world, then compares what the
// script saw with the C++ state behind it. Eval yields a value as text, while Try yields the value
// together with an error class and reason. Passing true as the second argument of Try or Execute
// gives the script write access, without which the members that change game state refuse to run.
// Later tests use the same world for production choices, removed factions, a seat's bases and
// player references read from a buffer.
class PlayerScriptTest : public ::testing::Test {
protected:
	// The test framework builds a new fixture for each test, so handlers, seat flags and values
	// set in one test never reach the next.
	test::GameStateWorld world;
};

TEST_F(PlayerScriptTest, ValuesAreCopiesTakenWhenBuilt) {
	EXPECT_EQ(world.Eval("player.id"), "2");
	EXPECT_EQ(world.Eval("player.type"), "human");
	EXPECT_EQ(world.Eval("player.name"), "Lal");
	EXPECT_EQ(world.Eval("player.is_master"), "true");

	// The script gets an error instead of a silently ignored write, and the C++ name is checked as
	// well to show that nothing changed.
	const auto assigned = world.Try("player.name = 'Other';");
	EXPECT_EQ(assigned.reason, "Property is read-only");
	EXPECT_EQ(world.player->GetPlayerName(), "Lal");

	// A player that left its seat still shows the old index.
	world.state->slots->GetSlot(2)->UnsetPlayer();
	EXPECT_EQ(world.Eval("player.id"), "2");
}

TEST_F(PlayerScriptTest, HandlersCanBeAddedTriggeredAndRemoved) {
	// Both handlers run on the same event, giving 40 + 1 = 41 and 40 + 2 = 42. The trigger returns
	// the result of the handler added last, so 42 is expected.
	EXPECT_EQ(world.Try("let a = player.on('ping', (e) => { return e.n + 1; });"
						"let b = player.on('ping', (e) => { return e.n + 2; });"
						"return player.trigger('ping', { n: 40 });")
				  .value,
		"42");
	// Calling off with just the event name drops both handlers, and a trigger that finds no
	// handler returns false.
	EXPECT_EQ(world.Try("player.off('ping'); return player.trigger('ping', { n: 1 });").value, "false");
	// The event does have a handler here, so the error comes from the 99, which matches none, and
	// not from an unknown event name.
	const auto bad = world.Try("player.on('pong', (e) => { return 1; }); player.off('pong', 99);");
	EXPECT_EQ(bad.error_class, "OSKInvalidCall");
	EXPECT_EQ(world.Try("player.on('ping');").reason, "Expected 2 arguments, found 1");
}

TEST_F(PlayerScriptTest, StateChangesNeedWriteAccessBeforeTheirArguments) {
	// Each call also has a wrong number of arguments. Getting the read-only error instead of an
	// argument error proves that write access is checked first.
	for (const char* call : { "player.set_ready()", "player.set_faction_by_id(1, 2)", "player.unset_faction(5)",
			 "player.add_production_choice()", "player.remove_production_choice()", "player.add_value()" }) {
		const auto outcome = world.Try(call);
		EXPECT_EQ(outcome.error_class, "OSKGameError") << call;
		EXPECT_EQ(outcome.reason, "Game state is read-only. Try using events?") << call;
	}
	// Reading members need no write access.
	EXPECT_EQ(world.Eval("player.get_value('none')"), world.Eval("0.0"));
	EXPECT_EQ(world.Eval("player.is_ready()"), "false");
}

TEST_F(PlayerScriptTest, ReadyFlagRunsTheSeatUpdateOnlyOnChange) {
	Slot* slot = world.state->slots->GetSlot(2);
	int updates = 0;
	// The handler counts how often the seat update runs and checks that the event carries this
	// same player, not a copy.
	world.Run([&]() {
		osk::ExecutionPointer ep;
		auto* handler = new osk::callable::Native(world.Space(), world.context,
			[&](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
				const std::vector<osk::Value*>& args) -> osk::Value* {
				// The cast is not checked at run time, so it relies on the event argument being a
				// script object. The at() call does throw if no argument was passed.
				const auto* event = static_cast<const osk::value::Object*>(args.at(0));
				EXPECT_EQ(Player::Unwrap(event->GetProperties().at("player")), world.player);
				updates++;
				return new osk::value::Undefined(space);
			});
		world.game.On(world.Space(), world.context, osk::si_t(), ep, "player_update", handler);
	});
	world.Execute("player.set_ready(true);", true);
	EXPECT_TRUE(slot->HasPlayerFlag(Slot::PF_READY));
	EXPECT_EQ(world.Eval("player.is_ready()"), "true");
	EXPECT_EQ(updates, 1);
	// Three steps that leave the ready flag as it is: setting it again, writing back the same set
	// of flags, and clearing a different flag. The count has to stay at 1.
	world.Execute("player.set_ready(true);", true);
	slot->SetPlayerFlags(slot->GetPlayerFlags());
	slot->UnsetPlayerFlag(Slot::PF_GAME_SYNCED);
	EXPECT_EQ(updates, 1);
	// Clearing the flag is a change too, so the count goes from 1 to 2.
	world.Execute("player.set_ready(false);", true);
	EXPECT_FALSE(slot->HasPlayerFlag(Slot::PF_READY));
	EXPECT_EQ(updates, 2);
	// Taking and leaving the seat clear the flags without an update.
	slot->SetPlayerFlag(Slot::PF_READY);
	slot->SetPlayer(world.player, 5, "");
	slot->UnsetPlayer();
	// The third update belongs to SetPlayerFlag, called directly from C++. SetPlayer and
	// UnsetPlayer add none, although the ready flag was set when the seat was taken anew.
	EXPECT_EQ(updates, 3);
	// The player has no seat at this point, yet the message is about the argument: its type is
	// checked before the missing seat matters. An Int is not converted to Bool.
	EXPECT_EQ(world.Try("player.set_ready(1);", true).reason, "Argument 0 is expected to be Bool, found: Int");
}

// The seat's update runs as queued script work that nothing waits for: a
// failing "player_update" handler (a script error, or a native's
// std::runtime_error) is shown to the player, whether the work runs at once
// or from the queue of the space's owner. In the lobby no game view runs:
// it goes to the application's popup.
TEST_F(PlayerScriptTest, AFailingSeatUpdateHandlerIsReported) {
	world.game.Start();
	Slot* slot = world.state->slots->GetSlot(2);
	// Captured by reference in the lambda below, so it must hold the text of the current round
	// before reported() is called.
	std::string expected;
	// Returns true if exactly one error waits for the popup and begins with the expected text. The
	// first Iterate lets the game do its work, and the second answers the request made in between.
	// Taking the errors also empties the list, otherwise the second check in a round would find
	// two.
	const auto reported = [&]() {
		world.game.Iterate();
		const auto id = world.game.MT_GetFrontendRequests();
		world.game.Iterate();
		auto response = world.game.MT_GetResponse(id);
		// With no game view running, the error must not show up among the frontend requests as
		// well.
		EXPECT_EQ(response.data.frontend_requests, nullptr);
		world.game.DestroyResponse(response);
		const auto texts = world.game.TakeErrorsForPopup();
		// rfind with position 0 matches only at the start of the string, so this is a prefix test
		// and text after the message does not matter.
		return texts.size() == 1 && texts[0].rfind(expected, 0) == 0;
	};
	for (const bool native : { false, true }) {
		SCOPED_TRACE(native ? "native" : "script");
		// Removes the handler of the round before. If it stayed, the script handler would fail
		// along with the native one and reported() would see the wrong errors.
		world.game.ClearHandlers();
		if (native) {
			expected = "Script error: no update";
			world.Run([&]() {
				osk::ExecutionPointer ep;
				auto* handler = new osk::callable::Native(world.Space(), world.context,
					[](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
						const std::vector<osk::Value*>&) -> osk::Value* { throw std::runtime_error("no update"); });
				world.game.On(world.Space(), world.context, osk::si_t(), ep, "player_update", handler);
			});
		} else {
			// A script exception is reported with its class name, while the native handler's
			// std::runtime_error shows only its message.
			expected = "Script error: Unhandled exception (Broken): no update";
			ASSERT_EQ(world.Try("game.on('player_update', (e) => { throw Broken('no update'); });", false,
						  { { "game", &world.game } })
						  .reason,
				"");
		}
		// The reason is empty because the handler's failure does not reach the script that changed
		// the flag. It appears only through reported().
		EXPECT_EQ(world.Try("player.set_ready(true);", true).reason, "");
		EXPECT_TRUE(reported());

		// Obtains a thread id that differs from the running thread's. The join guarantees that the
		// id has been written before it is read.
		std::thread::id elsewhere;
		std::thread([&]() { elsewhere = std::this_thread::get_id(); }).join();
		// While another thread counts as the owner, the update caused by clearing the flag is
		// queued instead of run at once. Ownership has to come back to this thread before the
		// queue is processed. Clearing the flag also makes set_ready(true) a real change again in
		// the next round.
		world.Space()->SetOwnerThread(elsewhere);
		slot->UnsetPlayerFlag(Slot::PF_READY);
		world.Space()->SetOwnerThread(std::this_thread::get_id());
		// The handler fails while the queue is being processed, but the exception must stop there
		// and end up as a reported error.
		EXPECT_NO_THROW(world.Space()->ProcessPendingAccumulations());
		EXPECT_TRUE(reported());
	}
	world.game.Stop();
}

TEST_F(PlayerScriptTest, FactionByIdAndItsErrors) {
	auto* hive = new game::backend::faction::Faction("hive", "Human Hive");
	world.state->GetFM()->Add(hive);
	world.Execute("player.set_faction_by_id('hive');", true);
	EXPECT_EQ(world.player->GetFaction(), hive);
	EXPECT_EQ(world.Eval("player.get_faction().name"), "Human Hive");

	const auto missing = world.Try("player.set_faction_by_id('none');", true);
	EXPECT_EQ(missing.error_class, "OSKGameError");
	EXPECT_EQ(missing.reason, "Faction not found: none");

	// An unset faction is a null pointer in C++ and undefined in script.
	world.Execute("player.unset_faction();", true);
	EXPECT_EQ(world.player->GetFaction(), nullptr);
	EXPECT_EQ(world.Eval("player.get_faction()"), world.Eval("undefined"));
}

TEST_F(PlayerScriptTest, ValuesAddUpAndAnnounceTheirTotal) {
	// Put in front of the snippets below. The script reads seen right after add_value returns, so
	// the test also requires the event to be delivered before that return.
	const std::string handler = "let seen = {}; player.on('value_update', (e) => { seen.key = e.key; seen.value = e.value; });";
	EXPECT_EQ(world.Try(handler + "player.add_value('credits', 2.5); return seen.key;", true).value, "credits");
	// 2.5 from the line before plus 1.0 gives 3.5: the event carries the new total, not the amount
	// added. Comparing with an evaluated 3.5 keeps the test independent of how floats are printed.
	EXPECT_EQ(world.Try(handler + "player.add_value('credits', 1.0); return seen.value;", true).value,
		world.Eval("3.5"));
	EXPECT_EQ(world.state->slots->GetSlot(2)->GetValue("credits"), 3.5);
	EXPECT_EQ(world.Eval("player.get_value('credits')"), world.Eval("3.5"));

	// An Int is refused, not widened to Float, so scripts have to write 1.0.
	const auto as_int = world.Try("player.add_value('credits', 1);", true);
	EXPECT_EQ(as_int.error_class, "OSKInvalidCall");
	EXPECT_EQ(as_int.reason, "Argument 1 is expected to be Float, found: Int");
}

TEST_F(PlayerScriptTest, SeatMembersOfAPlayerWithoutSeatFail) {
	world.state->slots->GetSlot(2)->UnsetPlayer();
	// The script object is still usable without a seat. Its id was copied when it was built, but
	// this member has to look up the seat and therefore fails.
	const auto outcome = world.Try("player.get_value('x')");
	EXPECT_EQ(outcome.error_class, "OSKGameError");
	EXPECT_EQ(outcome.reason, "Player is not in a slot");
}

TEST_F(PlayerScriptTest, PlayerTravelsAsItsSlotIndex) {
	world.Run([&]() {
		osk::ExecutionPointer ep;
		osk::Value* object = world.player->Wrap(world.Space(), world.context, osk::si_t(), ep);
		types::Buffer buf;
		osk::Value::Serialize(&buf, object);
		types::Buffer expected;
		// The whole form is the object type, the class name and the seat index. No name or other
		// player data is written.
		expected.WriteInt(osk::Value::T_OBJECT);
		expected.WriteString(Player::WRAP_CLASS);
		expected.WriteInt(2);
		EXPECT_EQ(buf.ToString(), expected.ToString());

		osk::Value* read =
			osk::Value::Unserialize(world.Space(), world.context, osk::si_t(), ep, &buf, &world.game);
		// Reading resolves the index through the game passed in and yields the very same Player,
		// not a new one.
		EXPECT_EQ(Player::Unwrap(read), world.player);

		// An empty seat and a seat past the list are refused.
		for (const int64_t index : { 1, 7 }) {
			types::Buffer other;
			other.WriteInt(osk::Value::T_OBJECT);
			other.WriteString(Player::WRAP_CLASS);
			other.WriteInt(index);
			EXPECT_THROW(osk::Value::Unserialize(world.Space(), world.context, osk::si_t(), ep, &other, &world.game),
				std::runtime_error)
				<< index;
		}
	});
}

}  // namespace

namespace {

// Adds and removes production choices through the player's script object and checks what the seat
// stores and serialises.
class ProductionChoiceTest : public ::testing::Test {
protected:
	// Pastes both arguments into script source: the name goes between single quotes and so must
	// not contain one, and the data has to be an object literal.
	test::ScriptOutcome Add(const std::string& name, const std::string& data) {
		return world.Try("player.add_production_choice('" + name + "', " + data + ");", true);
	}

	// A valid render block, so that a case using it can fail only for some other reason.
	static constexpr const char* kRender = "{ type: 'sprite', file: 'xi.pcx', x: 1, y: 2, w: 100, h: 75 }";

	test::GameStateWorld world;
};

TEST_F(ProductionChoiceTest, ChecksComeInOrderAndStoreNothingOnFailure) {
	const std::string render = kRender;
	ASSERT_EQ(Add("taken", "{ type: 'custom', render: " + render + ", name: 'Taken' }").error_class, "");
	// Several rows hold two faults to pin the order of the checks. The row for 'taken' has no type
	// either, yet the duplicate name is reported, and a bad hint or intent is reported ahead of
	// the unknown unit id.
	const struct {
		std::string name;
		std::string data;
		std::string reason;
	} cases[] = {
		{ "taken", "{}", "Production choice 'taken' is already defined" },
		{ "a", "{}", "Production choice data - type is not specified or is not a string" },
		{ "a", "{ type: 1 }", "Production choice data - type is not specified or is not a string" },
		{ "a", "{ type: 'unit', hint: 5, id: 'none' }", "Production choice data - hint is not string" },
		{ "a", "{ type: 'unit', intent: [], id: 'none' }", "Production choice data - intent is not string" },
		{ "a", "{ type: 'facility' }", "Production choice data - facility id is not specified or is not string" },
		{ "a", "{ type: 'facility', id: 'hab' }", "Production choice data - facility id not found: hab" },
		{ "a", "{ type: 'unit', id: 3 }", "Production choice data - unit id is not specified or is not string" },
		{ "a", "{ type: 'unit', id: 'scout' }", "Production choice data - unit id not found: scout" },
		{ "a", "{ type: 'custom', name: 'X' }", "Production choice data - render is not specified or is not object" },
		{ "a", "{ type: 'custom', render: " + render + " }",
			"Production choice data -name is not specified or is not string" },
		{ "a", "{ type: 'wonder' }", "Unknown production choice type: wonder" },
	};
	for (const auto& c : cases) {
		const auto outcome = Add(c.name, c.data);
		EXPECT_EQ(outcome.error_class, "OSKGameError") << c.data;
		EXPECT_EQ(outcome.reason, c.reason) << c.data;
	}
	const auto& choices = world.state->slots->GetSlot(2)->GetProductionChoices();
	// Only 'taken', added before the loop, may be left. A larger count would mean that a refused
	// choice had been stored.
	EXPECT_EQ(choices.size(), 1u);
	EXPECT_NE(world.state->slots->GetSlot(2)->FindProductionChoice("taken"), nullptr);
	EXPECT_EQ(world.state->slots->GetSlot(2)->FindProductionChoice("a"), nullptr);
}

TEST_F(ProductionChoiceTest, ChoicesTravelInTheSeatFormInOrderOfAddition) {
	const std::string render = kRender;
	// Added in an order that is not alphabetical, so a container sorted by name would give alpha,
	// mid, zeta and fail the comparison.
	for (const char* name : { "zeta", "alpha", "mid" }) {
		ASSERT_EQ(Add(name, "{ type: 'custom', render: " + render + ", name: 'N', hint: 'h', intent: 'i' }").reason,
			"");
	}
	Slot* slot = world.state->slots->GetSlot(2);
	const std::string form = slot->Serialize().ToString();
	types::Buffer expected;
	expected.WriteInt(Slot::SS_PLAYER);
	expected.WriteString(world.player->Serialize().ToString());
	expected.WriteInt(0);
	expected.WriteString("");
	// The number of choices comes first, followed by each name with its serialised choice.
	expected.WriteInt(3);
	for (const char* name : { "zeta", "alpha", "mid" }) {
		expected.WriteString(name);
		slot->FindProductionChoice(name)->Serialize(expected);
	}
	EXPECT_EQ(form, expected.ToString());

	// A seat that holds one of the names keeps its own choice.
	Slot other(2, nullptr);
	Player seated("S", Player::PR_CLIENT, nullptr, "");
	other.SetPlayer(&seated, 0, "");
	// Added after the form was captured, so it is not among the three choices in it. It only
	// supplies choice data with the name 'Mine'.
	ASSERT_EQ(Add("keep", "{ type: 'custom', render: " + render + ", name: 'Mine' }").reason, "");
	types::Buffer one;
	// An open seat's form has no player fields. It gives the other seat a 'mid' that differs from
	// the 'mid' in the full form.
	one.WriteInt(Slot::SS_OPEN);
	one.WriteString("");
	one.WriteInt(1);
	one.WriteString("mid");
	slot->FindProductionChoice("keep")->Serialize(one);
	other.Unserialize(one);
	types::Buffer all(form);
	other.Unserialize(all);
	// The seat had 'mid' and gains 'zeta' and 'alpha', which makes three. The incoming 'mid'
	// neither replaces its own nor is added a second time.
	ASSERT_EQ(other.GetProductionChoices().size(), 3u);
	const auto* kept = dynamic_cast<const game::backend::base::production::Custom*>(other.FindProductionChoice("mid"));
	ASSERT_NE(kept, nullptr);
	EXPECT_EQ(kept->name, "Mine");
	EXPECT_EQ(other.GetPlayer()->GetPlayerName(), "Lal");
	// The seat now holds the player read from the form instead of the stack object it started
	// with, and the test has to free that one itself.
	delete other.GetPlayer();
}

TEST_F(ProductionChoiceTest, RemovingAChoice) {
	const std::string render = kRender;
	ASSERT_EQ(Add("x", "{ type: 'custom', render: " + render + ", name: 'X' }").reason, "");
	EXPECT_EQ(world.Try("player.remove_production_choice('x');", true).reason, "");
	EXPECT_EQ(world.state->slots->GetSlot(2)->FindProductionChoice("x"), nullptr);
	const auto again = world.Try("player.remove_production_choice('x');", true);
	EXPECT_EQ(again.error_class, "OSKGameError");
	EXPECT_EQ(again.reason, "Production choice 'x' is not defined");
	// The seat form lists what is left.
	types::Buffer form = world.state->slots->GetSlot(2)->Serialize();
	// Skips the seat state, the player, a number and a string to reach the number of choices.
	// These reads must follow the order in which the seat form is written.
	form.ReadInt();
	form.ReadString();
	form.ReadInt();
	form.ReadString();
	EXPECT_EQ(form.ReadInt(), 0);
}

}  // namespace

namespace {

// A faction that leaves the manager of a game state is left by the players
// and bases that chose it.
TEST(FactionReleaseTest, PlayersAndBasesLetGoOfARemovedFaction) {
	test::GameStateWorld world;
	game::backend::faction::FactionManager* fm = world.state->GetFM();
	auto* faction = new game::backend::faction::Faction("gaians", "Gaians");
	fm->Add(faction);
	world.player->SetFaction(faction);
	game::backend::map::tile::Tiles tiles(nullptr, 4, 4, &world.game);
	game::backend::slot::Slot* seat = world.state->slots->GetSlot(2);
	// Chooses the faction as the player above does, so a single removal has to clear both
	// pointers.
	auto* base = new game::backend::base::Base(&world.game, 9, seat, faction, tiles.At(1, 1), "Home", {}, {}, 1);

	fm->Remove("gaians");
	EXPECT_EQ(fm->Get("gaians"), nullptr);
	EXPECT_EQ(world.player->GetFaction(), nullptr);
	EXPECT_EQ(base->m_faction, nullptr);

	// A newer faction of the same id replaces the older for the same reason.
	auto* first = new game::backend::faction::Faction("morgan", "Morgan");
	// Adding a second faction with the id 'morgan' makes the manager drop the first, and the
	// player's choice is cleared, not moved to the replacement.
	fm->Add(first);
	world.player->SetFaction(first);
	fm->Add(new game::backend::faction::Faction("morgan", "Morgan Industries"));
	EXPECT_EQ(world.player->GetFaction(), nullptr);
	EXPECT_EQ(fm->Get("morgan")->name, "Morgan Industries");

	// The tile holds a plain pointer to the base and lives longer than it, so the pointer is
	// cleared before the delete.
	tiles.At(1, 1)->base = nullptr;
	delete base;
}

// A snapshot of a player, which queued work (a "player_join" handler's
// argument) holds, is no player of the state's: a faction removed before the
// work runs is still the snapshot's, as it was when the snapshot was taken,
// and so is one a script gives the snapshot later.
TEST(FactionReleaseTest, ASnapshotKeepsItsFactionPastTheManager) {
	test::GameStateWorld world;
	game::backend::faction::FactionManager* fm = world.state->GetFM();
	fm->Add(new game::backend::faction::Faction("gaians", "Gaians"));
	fm->Add(new game::backend::faction::Faction("hive", "Human Hive"));
	world.player->SetFaction(fm->Get("gaians"));
	// The copy has to be made while the player still has the faction, because the removal below
	// clears it on the player.
	game::backend::Player snapshot(world.player);

	fm->Remove("gaians");
	EXPECT_EQ(world.player->GetFaction(), nullptr);
	// Makes the snapshot visible to scripts under its own name. The map holds plain pointers, so
	// the snapshot must outlive the calls that use it.
	const std::map<std::string, osk::Wrappable*> objects = { { "snapshot", &snapshot } };
	EXPECT_EQ(world.Try("return snapshot.get_faction().name;", false, objects).value, "Gaians");

	// The id is looked up in the manager, so this has to run before 'hive' is removed.
	EXPECT_EQ(world.Try("snapshot.set_faction_by_id('hive');", true, objects).reason, "");
	fm->Remove("hive");
	EXPECT_EQ(world.Try("return snapshot.get_faction().name;", false, objects).value, "Human Hive");
}

TEST(PlayerBasesTest, BasesOfTheSeatInIdOrder) {
	test::GameStateWorld world;
	game::backend::map::tile::Tiles tiles(nullptr, 4, 4, &world.game);
	game::backend::slot::Slot* seat = world.state->slots->GetSlot(2);
	// The base with id 8 is created before the one with id 3, so the order of creation would give
	// the wrong list. By id, 'First' is at index 0 and 8 at index 1, and the index past the end
	// reads as undefined.
	auto* later = new game::backend::base::Base(&world.game, 8, seat, nullptr, tiles.At(1, 1), "Later", {}, {}, 1);
	auto* first = new game::backend::base::Base(&world.game, 3, seat, nullptr, tiles.At(3, 1), "First", {}, {}, 1);
	EXPECT_EQ(world.Try("let bs = player.get_bases(); return [ bs[0].name, bs[1].id, bs[2] ];").value,
		"[ First, 8, undefined ]");
	EXPECT_EQ(world.Try("player.get_bases(1);").reason, "Expected 0 arguments, found 1");
	// Each base is taken off its tile before it is deleted. The empty list afterwards shows that a
	// deleted base also leaves its seat's list.
	for (auto* base : { later, first }) {
		base->GetTile()->base = nullptr;
		delete base;
	}
	EXPECT_EQ(world.Try("return player.get_bases();").value, "[  ]");
	// A seat without bases gives an empty list, whereas a player without a seat gets an error.
	seat->UnsetPlayer();
	EXPECT_EQ(world.Try("player.get_bases();").reason, "Player is not in a slot");
}

}  // namespace

namespace {

// A reference to a player in a peer's script value names a seat that must
// exist; anything else is the protocol error the readers catch.
TEST(PlayerReferenceTest, ASeatPastTheSlotsIsAProtocolError) {
	test::GameStateWorld world;
	// 7 is past the list, 1 << 40 does not fit in 32 bits and -1 is below the range. Index 0 lies
	// below the occupied seat 2, so it is refused for a reason other than being past the end.
	for (const int64_t index : { int64_t(7), int64_t(1) << 40, int64_t(-1), int64_t(0) }) {
		types::Buffer buf;
		// Only the index is written, without the object type and class name of the full form,
		// because the player's own reader is called directly here.
		buf.WriteInt(index);
		types::Buffer read(buf.ToString());
		world.Run([&]() {
			osk::ExecutionPointer ep;
			EXPECT_THROW(game::backend::Player::UnserializeScriptObject(
							 world.Space(), world.context, osk::si_t(), ep, &world.game, &read),
				std::runtime_error)
				<< index;
		});
	}
}

}  // namespace
