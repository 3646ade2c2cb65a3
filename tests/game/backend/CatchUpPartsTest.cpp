// The host's catch-up in parts, as a hostile host would send them to a
// joining player: every part that does not fit, and a catch-up that does not
// read, is a protocol error that ends the connection to the host, and leaves
// nothing of the parts held.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "connection/ConnectionWorld.h"
#include "game/backend/CatchUpParts.h"
#include "game/backend/Game.h"
#include "game/backend/JoinCatchUp.h"
#include "game/backend/State.h"
#include "game/backend/base/BaseManager.h"
#include "game/backend/connection/Client.h"
#include "game/backend/event/Event.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "support/TestGame.h"
#include "types/Buffer.h"
#include "types/Packet.h"

namespace {

using game::backend::CatchUpParts;
using game::backend::Game;
using game::backend::JoinCatchUp;
using game::backend::connection::Client;
using types::Packet;

// A joining player's game that runs, its connection to the host on a
// transport that carries nothing.
class JoiningWorld {
public:
	JoiningWorld()
		: world(2)
		, game(world.GetGame())
		, state(world.GetState()) {
		Start();
	}
	~JoiningWorld() {
		if (state->GetConnection()) {
			state->GetConnection()->Disconnect("");
			for (int i = 0; i < 100 && state->GetConnection(); i++) {
				Pump();
			}
		}
	}

	// A new game on the state, as the program starts one after a reset.
	void Start() {
		state->SetGame(game);
		game->SetState(state);
		if (state->slots->GetCount() < 2) {
			state->slots->Resize(2);
		}
		// The catch-up tells the values of seats that hold a player.
		if (state->slots->GetSlot(1)->GetState() != game::backend::slot::Slot::SS_PLAYER) {
			world.Seat(1, "Joiner");
		}
		world.Run([&](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			game->SetBM(new game::backend::base::BaseManager(game));
			client = new Client(space, &state->settings.local, &net);
			state->SetConnection(client);
			static_cast<osk::value::Object*>(ctx->GetVariable("t", si, ep)->Deref())
				->Assign("conn", client->Wrap(space, ctx, si, ep));
		});
		game->SetGameStateForTest(Game::GS_RUNNING);
		world.Execute("t.conn.open();");
		Pump();
	}
	void Reset() {
		game->ResetGame();
		Pump();
		// The reset's disconnect completes.
		for (int i = 0; i < 100 && state->GetConnection(); i++) {
			Pump();
		}
	}
	void Pump() {
		for (int i = 0; i < 4; i++) {
			world.Run([&](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
				net.Iterate();
				state->Iterate();
			});
		}
	}

	// One part as the host sends it, through the connection and the game.
	void Part(int64_t rest, const std::string& text) {
		std::string packed;
		world.Run([&](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			const game::backend::event::Event::data_t data = {
				{ JoinCatchUp::DATA_KEY, new osk::value::String(space, text) },
				{ JoinCatchUp::REST_KEY, new osk::value::Int(space, rest) },
			};
			const auto* event = new game::backend::event::Event(game, game::backend::event::Event::EO_LOCAL, 0, space,
				ctx, si, ep, JoinCatchUp::EVENT_NAME, data, JoinCatchUp::EVENT_NAME);
			packed = event->Serialize().ToString();
		});
		types::Buffer buffer;
		buffer.WriteString(packed);
		Packet packet(Packet::PT_GAME_EVENTS);
		packet.str = buffer.ToString();
		net.PushPacket(0, packet);
		Pump();
		world.Run([&](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
			game->ProcessEvents();
		});
		Pump();
	}
	// What the parts hold beyond an empty text's own room.
	size_t Held() const {
		const size_t held = game->GetCatchUpParts().GetCapacity();
		return held > std::string().capacity() ? held : 0;
	}
	// The catch-up of this world with seat 1's energy at the value, in parts.
	std::vector<std::string> CatchUp(double energy) {
		state->slots->GetSlot(1)->SetValue("ENERGY", energy);
		return CatchUpParts::Split(JoinCatchUp::Write(state, game->GetBM()));
	}
	double Energy() const { return state->slots->GetSlot(1)->GetValue("ENERGY"); }

	size_t CountLog(const std::string& text) {
		size_t count = 0;
		for (const auto& line : world.LogLines()) {
			count += line.find(text) != std::string::npos;
		}
		return count;
	}

	test::TestGame world;
	Game* game;
	game::backend::State* state;
	test::FakeNetwork net;
	Client* client = nullptr;
};

TEST(CatchUpPartsTest, PartsThatDoNotFitEndTheConnectionToTheHost) {
	const std::string full(CatchUpParts::PART_SIZE, 'x');
	struct part_t {
		int64_t rest;
		std::string text;
	};
	struct Case {
		std::vector<part_t> parts;
		std::string error;
	};
	// The text "WORLD" stands for the joining world's own catch-up, which
	// applies, "UNKNOWN BASE" for one that sets the production of base 7.
	const Case cases[] = {
		{ { { 2, full }, { 0, "end" } }, "catch-up part out of order ( 0 parts to follow, 1 expected )" },
		{ { { 1, full }, { 1, full } }, "catch-up part out of order ( 1 parts to follow, 0 expected )" },
		{ { { 1, full }, { 1, full }, { 0, "WORLD" } }, "catch-up part out of order ( 1 parts to follow, 0 expected )" },
		{ { { -1, "x" } }, "catch-up part out of order ( -1 parts to follow, first part )" },
		{ { { 1, full + "y" } }, "catch-up part too large ( 16385 > 16384 bytes )" },
		{ { { 1, full }, { 0, full + full } }, "catch-up part too large ( 32768 > 16384 bytes )" },
		// After the last part no other starts a catch-up again.
		{ { { 0, "WORLD" }, { 0, "WORLD" } }, "catch-up part after the last one" },
		{ { { 0, "WORLD" }, { 3, full } }, "catch-up part after the last one" },
		// Parts that join to a world that does not read, or that names a
		// base the snapshot never gave.
		{ { { 0, "junk" } }, "buffer ends prematurely (while reading header)" },
		{ { { 0, "UNKNOWN BASE" } }, "base not found: 7" },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.error);
		JoiningWorld joining;
		const std::vector<std::string> own = joining.CatchUp(10.5);
		ASSERT_EQ(own.size(), 1u);
		types::Buffer unknown_base;
		for (const int64_t item : { 0, 1, 7 }) {
			unknown_base.WriteInt(item);
		}
		unknown_base.WriteString("STOCK");
		unknown_base.WriteInt(0);
		unknown_base.WriteInt(0);
		for (const auto& part : c.parts) {
			if (part.text == "WORLD") {
				joining.Part(part.rest, own[0]);
			} else if (part.text == "UNKNOWN BASE") {
				joining.Part(part.rest, unknown_base.ToString());
			} else {
				joining.Part(part.rest, part.text);
			}
		}
		EXPECT_EQ(joining.CountLog("Network protocol error: " + c.error), 1u);
		EXPECT_EQ(joining.net.disconnects, 1);
		EXPECT_EQ(joining.Held(), 0u);
	}
}

// The catch-up's parts in order make the host's world; a reset between
// parts forgets those of the game before, so the next game's catch-up
// starts anew.
TEST(CatchUpPartsTest, PartsInOrderApplyAndAResetForgetsThem) {
	JoiningWorld joining;
	joining.Part(1, std::string(CatchUpParts::PART_SIZE, 'x'));
	EXPECT_TRUE(joining.game->GetCatchUpParts().IsJoining());
	joining.Reset();
	EXPECT_FALSE(joining.game->GetCatchUpParts().IsJoining());
	EXPECT_EQ(joining.Held(), 0u);

	joining.Start();
	const std::vector<std::string> parts = joining.CatchUp(10.5);
	ASSERT_EQ(parts.size(), 1u);
	joining.state->slots->GetSlot(1)->SetValue("ENERGY", 1);
	// Split in two: the first part after the reset tells 1 to follow, as the
	// part before the reset did, and starts the new catch-up.
	joining.Part(1, parts[0].substr(0, 10));
	joining.Part(0, parts[0].substr(10));
	EXPECT_EQ(joining.CountLog("Network protocol error"), 0u);
	EXPECT_EQ(joining.Energy(), 10.5);
	EXPECT_FALSE(joining.game->GetCatchUpParts().IsJoining());
	EXPECT_EQ(joining.Held(), 0u);
}

// The host's splitting: full parts and a shorter last one, which join to
// the bytes again; no bytes are one empty part.
TEST(CatchUpPartsTest, SplitPartsJoinToTheBytes) {
	for (const size_t size : { size_t(0), size_t(1), CatchUpParts::PART_SIZE, 3 * CatchUpParts::PART_SIZE + 7 }) {
		SCOPED_TRACE(size);
		std::string bytes(size, '\0');
		for (size_t i = 0; i < size; i++) {
			bytes[i] = static_cast<char>(i * 7);
		}
		const auto parts = CatchUpParts::Split(bytes);
		ASSERT_EQ(parts.size(), size == 0 ? 1 : (size + CatchUpParts::PART_SIZE - 1) / CatchUpParts::PART_SIZE);
		CatchUpParts joined;
		for (size_t i = 0; i < parts.size(); i++) {
			EXPECT_LE(parts[i].size(), CatchUpParts::PART_SIZE);
			EXPECT_EQ(joined.Add(static_cast<int64_t>(parts.size() - 1 - i), parts[i]), i + 1 == parts.size());
		}
		EXPECT_EQ(joined.Take(), bytes);
	}
}

}  // namespace
