// The game state: players and client ids, script work and triggers in the
// application's world, and the settings packet payload.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>

#include "game/backend/Player.h"
#include "game/backend/State.h"
#include "game/backend/faction/Faction.h"
#include "game/backend/faction/FactionManager.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "gc/Space.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/callable/Native.h"
#include "osk/context/GlobalContext.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "support/ScriptWorld.h"
#include "support/TempDir.h"
#include "types/Buffer.h"

namespace {

using game::backend::Player;
using game::backend::State;

// Exercises one game state living in a script world: its player set, client id map, seats, script
// work, triggers and settings payload. The fixture creates the context and the state inside the
// world's Run and hands both to Keep, so the tests use plain pointers and do not delete them.
// Which thread calls matters for script work: the space's owner thread runs it at once, while work
// from another thread waits until the space processes its pending items.
class StateTest : public ::testing::Test {
protected:
	StateTest() {
		world.Run([&]() {
			context = new osk::context::GlobalContext(world.GetOSK(), "");
			world.Keep(context);
			state = new State(world.GetSpace(), context, nullptr, prefix.Path() + "/");
			world.Keep(state);
		});
	}

	// Matches only the end of a line, so whatever precedes the message is ignored, but the text
	// must reach the last character: "> adding CID 5" would not match "> adding CID 5 for slot 2".
	bool Logged(const std::string& text) {
		const auto lines = world.LogLines();
		return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
			// The size test comes first because the subtraction is unsigned: for a line shorter
			// than the text it would wrap to a huge position and compare would throw.
			return line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
		});
	}

	// Declared before the world so that it is destroyed after it; the state was given a path
	// inside this directory.
	test::TempDir prefix;
	test::ScriptWorld world;
	osk::context::GlobalContext* context = nullptr;
	State* state = nullptr;
};

TEST_F(StateTest, ClientIdsReplaceAndLog) {
	state->AddCIDSlot(5, 2);
	EXPECT_TRUE(Logged("> adding CID 5 for slot 2"));
	// Adding a known id again overwrites its slot, so the map keeps one entry, now 3.
	state->AddCIDSlot(5, 3);
	ASSERT_EQ(state->GetCIDSlots().size(), 1u);
	EXPECT_EQ(state->GetCIDSlots().at(5), 3u);
	state->RemoveCIDSlot(5);
	// Removing an id that is already gone must be harmless.
	state->RemoveCIDSlot(5);
	EXPECT_TRUE(Logged("> removing CID 5"));
	EXPECT_TRUE(state->GetCIDSlots().empty());
}

TEST_F(StateTest, ResetForgetsPlayersSeatsAndClientIds) {
	EXPECT_TRUE(state->IsMaster());
	EXPECT_FALSE(state->IsSlave());
	state->slots->Resize(7);
	auto* player = new Player("Zak", Player::PR_SINGLE, nullptr, "citizen");
	state->AddPlayer(player);
	// The second add of the same pointer changes nothing; the set still holds one player.
	state->AddPlayer(player);
	EXPECT_EQ(state->players.size(), 1u);
	EXPECT_TRUE(Logged("> adding player: Zak"));
	state->slots->GetSlot(0)->SetPlayer(player, 0, "");
	state->AddCIDSlot(0, 0);

	auto* kept = new Player("Miriam", Player::PR_CLIENT, nullptr, "");
	state->AddPlayer(kept);
	state->RemovePlayer(kept);
	EXPECT_TRUE(Logged("> removing player: Miriam"));
	// RemovePlayer only takes the player out of the set and leaves the object to the caller. Zak,
	// still in the set and seated, is left to Reset.
	delete kept;

	state->Reset();
	EXPECT_TRUE(state->players.empty());
	EXPECT_EQ(state->slots->GetCount(), 0u);
	EXPECT_TRUE(state->GetCIDSlots().empty());
	EXPECT_EQ(state->GetGame(), nullptr);
}

TEST_F(StateTest, PlayersReadFromSeatFormsBelongToTheState) {
	state->slots->Resize(2);
	game::backend::slot::Slots host(nullptr);
	host.Resize(2);
	// This player stays with the test; reading the form creates a separate object, and that one
	// joins the state's players.
	Player remote("Remote", Player::PR_HOST, nullptr, "");
	host.GetSlot(1)->SetPlayer(&remote, 0, "");
	types::Buffer form = host.Serialize();
	state->slots->Unserialize(form);
	ASSERT_EQ(state->players.size(), 1u);
	EXPECT_EQ((*state->players.begin())->GetPlayerName(), "Remote");
	// Reset frees it; the sanitizer reports a leak otherwise.
}

TEST_F(StateTest, WithOSKRunsAtOnceOnTheOwnerAndQueuesElsewhere) {
	world.GetSpace()->SetOwnerThread(std::this_thread::get_id());
	std::string order;
	// The mark is captured by value because this parameter is gone by the time queued work runs;
	// the other captures refer to objects that outlive the queue's processing.
	const auto work = [&](char mark) {
		return [&, mark](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			EXPECT_EQ(space, world.GetSpace());
			EXPECT_EQ(ctx, context);
			EXPECT_TRUE(si.file.empty());
			EXPECT_EQ(si.from.line, 0u);
			EXPECT_TRUE(ep.IsEmpty());
			order += mark;
		};
	};
	state->WithOSK(state, work('a'), [&]() { order += 'A'; });
	EXPECT_EQ(order, "aA");

	std::thread other([&]() {
		state->WithOSK(state, work('b'), [&]() { order += 'B'; });
		state->WithOSK(state, work('c'));
	});
	// Joining before the check means that no other thread can touch the string while it is read,
	// and the unchanged "aA" shows that both calls only queued their work.
	other.join();
	EXPECT_EQ(order, "aA");
	world.GetSpace()->ProcessPendingAccumulations();
	// Queued work runs in the order it was added, b then c, and the on_done of b follows only
	// after both. Code that queues work cannot count on its on_done running before later work.
	EXPECT_EQ(order, "aAbcB");

	// An error of the work passes out and skips on_done.
	EXPECT_THROW(state->WithOSK(
					 state,
					 [](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
						 throw std::runtime_error("work failed");
					 },
					 [&]() { order += '!'; }),
		std::runtime_error);
	EXPECT_EQ(order, "aAbcB");
}

TEST_F(StateTest, TriggerObjectRunsTheHandlersInTheStateWorld) {
	Player player("P", Player::PR_SINGLE, nullptr, "");
	world.Run([&]() {
		osk::ExecutionPointer ep;
		auto* handler = new osk::callable::Native(world.GetSpace(), context,
			[&](gc::Space* space, osk::context::Context* ctx, const osk::si_t&, osk::ExecutionPointer&,
				const std::vector<osk::Value*>& args) -> osk::Value* {
				EXPECT_EQ(ctx, context);
				const auto* object = static_cast<const osk::value::Object*>(args.at(0));
				const auto* n = static_cast<osk::value::Int*>(object->GetProperties().at("n"));
				return new osk::value::Int(space, n->value * 2);
			});
		player.On(world.GetSpace(), context, osk::si_t(), ep, "double", handler);
	});
	osk::Value* result = nullptr;
	world.Run([&]() {
		// The callback fills the arguments that reach the handler as one object: n is 21, the
		// handler doubles it, and the result reads 42. An event with no handler yields false.
		result = state->TriggerObject(&player, "double",
			[](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
				std::map<std::string, osk::Value*>& args) { args["n"] = new osk::value::Int(space, 21); });
		EXPECT_EQ(result->ToString(), "42");
		EXPECT_EQ(state->TriggerObject(&player, "none", {})->ToString(), "false");
	});
}

TEST_F(StateTest, SettingsPayloadCarriesGlobalSettingsAndFactions) {
	// The payload is two nested strings, global settings first and factions second. A fresh
	// FactionManager serves as the expected value because the state has no factions yet.
	types::Buffer expected;
	expected.WriteString(state->settings.global.Serialize().ToString());
	expected.WriteString(game::backend::faction::FactionManager().Serialize().ToString());
	EXPECT_EQ(state->SerializeSettingsAndFactions().ToString(), expected.ToString());

	state->GetFM()->Add(new game::backend::faction::Faction("gaia", "Gaians"));
	state->settings.global.game_name = "Planet";
	types::Buffer payload = state->SerializeSettingsAndFactions();

	// The second state has its own directory and its own settings, so the name and faction checked
	// below can only have come through the payload.
	test::TempDir other_prefix;
	State* other = nullptr;
	world.Run([&]() {
		other = new State(world.GetSpace(), context, nullptr, other_prefix.Path() + "/");
		world.Keep(other);
	});
	other->UnserializeSettingsAndFactions(&payload);
	EXPECT_EQ(other->settings.global.game_name, "Planet");
	ASSERT_NE(other->GetFM()->Get("gaia"), nullptr);

	// A payload cut short fails in the buffer reader.
	const std::string text = state->SerializeSettingsAndFactions().ToString();
	// One missing byte is enough, since the last string then holds less than was written.
	types::Buffer cut(text.substr(0, text.size() - 1));
	EXPECT_THROW(other->UnserializeSettingsAndFactions(&cut), std::runtime_error);
}

}  // namespace
