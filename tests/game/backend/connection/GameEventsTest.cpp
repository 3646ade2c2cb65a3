/*
 * Drives the host's and the client's handling of game events over the fake network: who may send
 * an event, who gets it relayed, how events are batched and how answers travel back. A test either
 * pushes a packet as if it had come off the wire, or calls the connection's send methods directly,
 * then pumps and looks at the game's queues, the packets recorded by the fake and the log. The
 * game itself is not iterated here, so what a connection queues in it stays there to be examined.
 * A pump round runs the network before the state, so a packet that the state's poll sends is
 * recorded only in the next round. On the host, seat 0 is its own and clients 1 and 2 sit in the
 * seats of the same number.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ConnectionWorld.h"
#include "game/backend/Game.h"
#include "game/backend/Player.h"
#include "game/backend/event/Event.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "osk/value/Int.h"

namespace {

using game::backend::Player;
using game::backend::connection::Client;
using game::backend::connection::Connection;
using game::backend::connection::Server;
using GameEvent = game::backend::event::Event;
using game::backend::slot::Slot;
using test::Packet;

// Events as the game module makes them, and their wire form.
class EventMaker {
public:
	explicit EventMaker(test::ConnectionWorld& world)
		: m_world(world) {}

	// The caller goes into the event unchecked, so a test can claim a seat that is not the
	// sender's. With no id given, the events are numbered "e1", "e2" and so on, independent of
	// their names.
	GameEvent* Make(size_t caller, const std::string& name, const std::string& id = "") {
		GameEvent* event = nullptr;
		m_world.Run([&]() {
			osk::ExecutionPointer ep;
			GameEvent::data_t data = { { "x", new osk::value::Int(m_world.Space(), 42) } };
			event = new GameEvent(&m_world.game, GameEvent::EO_LOCAL, caller, m_world.Space(), m_world.Context(),
				osk::si_t(), ep, name, data, id.empty() ? "e" + std::to_string(++m_count) : id);
			// Persisted until the world goes, so the returned pointer survives collections and may
			// be held by the test.
			m_world.Keep(event);
		});
		return event;
	}
	// The event's bytes are wrapped twice: the serialized event is written as one string into an
	// outer buffer, and that buffer becomes the packet's text. NameOf unwraps in the same order.
	Packet Wire(size_t caller, const std::string& name) {
		types::Buffer buffer;
		buffer.WriteString(Make(caller, name)->Serialize().ToString());
		Packet packet(Packet::PT_GAME_EVENTS);
		packet.str = buffer.ToString();
		return packet;
	}

private:
	test::ConnectionWorld& m_world;
	int m_count = 0;
};

// Reads the event a kind-18 packet carries.
std::string NameOf(const Packet& packet) {
	types::Buffer outer(packet.str);
	types::Buffer inner(outer.ReadString());
	// The name is the second string in the event, so the first must be read and thrown away to get
	// to it.
	inner.ReadString();
	return inner.ReadString();
}

// A listening host with two seated clients. Each client needs both a connect event and an auth
// packet to get its seat; a test that wants a sender without a seat leaves out the auth.
class ServerEventsTest : public ::testing::Test {
protected:
	void SetUp() override {
		state = world.NewState("Host");
		server = world.Open<Server>(state);
		world.Execute("conn.open();", server);
		world.Pump(state);
		world.net.PushType(0, network::Event::ET_LISTEN);
		for (uint32_t cid : { 1u, 2u }) {
			Packet auth(Packet::PT_AUTH);
			auth.vec = { "tvid-" + std::to_string(cid), "P" + std::to_string(cid) };
			world.net.PushType(cid, network::Event::ET_CLIENT_CONNECT, "10.0.0." + std::to_string(cid));
			world.net.PushPacket(cid, auth, "10.0.0." + std::to_string(cid));
		}
		world.Pump(state);
		// A fatal failure in SetUp keeps the test body from running, so no test goes on with the
		// seats filled differently.
		ASSERT_EQ(state->slots->GetSlot(2)->GetCid(), 2);
		// Forgets the packets of the joining, so that tests can compare exact lists and counts of
		// what was sent afterwards.
		world.net.sent.clear();
	}
	// Names in sending order, gathered since the record was last cleared; reading them does not
	// empty it, so a second call returns the earlier names too.
	std::vector<std::string> EventsTo(uint32_t cid) {
		std::vector<std::string> names;
		for (const auto& packet : world.net.SentTo(cid)) {
			if (packet.type == Packet::PT_GAME_EVENTS) {
				names.push_back(NameOf(packet));
			}
		}
		return names;
	}

	test::ConnectionWorld world;
	// Holds a reference to the world, so it has to be declared after it.
	EventMaker events{ world };
	game::backend::State* state = nullptr;
	Server* server = nullptr;
};

TEST_F(ServerEventsTest, AClientsEventIsQueuedOnlyForItsOwnSeat) {
	world.net.PushPacket(1, events.Wire(1, "move_unit"));
	world.Pump(state);
	ASSERT_EQ(world.game.GetQueuedEvents().size(), 1u);
	const GameEvent* queued = world.game.GetQueuedEvents()[0];
	// The event was made as EO_LOCAL; the host marks it by the way it arrived.
	EXPECT_EQ(queued->GetOrigin(), GameEvent::EO_CLIENT);
	EXPECT_EQ(queued->GetCaller(), 1u);
	EXPECT_EQ(queued->GetEventName(), "move_unit");

	struct Case {
		uint32_t cid;
		size_t caller;
		std::string error;
	};
	// Seat 1 belongs to the other client, seat 0 to the host, and seat 5 is a valid seat but not
	// the sender's, so all three are mismatches. Seat 7 lies past the last one and gets the
	// overflow error instead.
	const Case cases[] = {
		{ 2, 1, "event caller slot mismatch" },
		{ 2, 0, "event caller slot mismatch" },
		{ 2, 5, "event caller slot mismatch" },
		{ 1, 7, "event caller slot overflow" },
		// A negative caller does not even read as an event.
		{ 1, size_t(-1), "invalid event caller: -1" },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.error + " " + std::to_string(c.caller));
		// Cleared for each case, since the same error text comes up several times for client 2 and
		// exactly one line is expected each time.
		world.ClearLog();
		world.net.PushPacket(c.cid, events.Wire(c.caller, "steal"));
		world.Pump(state);
		EXPECT_EQ(world.CountLog("Network protocol error (cid: " + std::to_string(c.cid) + "): " + c.error), 1u);
		// Still only the "move_unit" from above.
		EXPECT_EQ(world.game.GetQueuedEvents().size(), 1u);
	}
	const auto kicks = world.net.SentTo(2);
	ASSERT_FALSE(kicks.empty());
	EXPECT_EQ(kicks.back().type, Packet::PT_KICK);
	EXPECT_EQ(kicks.back().str, "Network protocol error");
}

// Only a seated player's events are read at all: a connection without a
// seat is refused on its seat, before its bytes reach the event reader.
TEST_F(ServerEventsTest, AnUnseatedSendersEventIsRefusedUnread) {
	// No auth packet follows, so this client is connected but has no seat.
	world.net.PushType(3, network::Event::ET_CLIENT_CONNECT, "10.0.0.3");
	Packet garbage(Packet::PT_GAME_EVENTS);
	garbage.str = "not even a buffer";
	world.net.PushPacket(3, garbage);
	// A well-formed event naming a seat that someone else holds. Two packets go in, and a single
	// mismatch line is expected for both.
	world.net.PushPacket(3, events.Wire(1, "steal"));
	world.Pump(state);
	EXPECT_EQ(world.CountLog("Network protocol error (cid: 3): event caller slot mismatch"), 1u);
	EXPECT_TRUE(world.game.GetQueuedEvents().empty());
	ASSERT_FALSE(world.net.SentTo(3).empty());
	EXPECT_EQ(world.net.SentTo(3).back().type, Packet::PT_KICK);
}

// With the scripts' space on another thread, a client's event waits in its
// queue; the client leaves the lobby meanwhile. The event is then read for a
// seat that is no longer the sender's and is refused, not queued.
TEST_F(ServerEventsTest, AQueuedEventOfASenderThatLeftIsRefused) {
	world.net.PushPacket(1, events.Wire(1, "move_unit"));
	// Polled from another thread, so reading the event is left in the space's queue while the
	// disconnect below is already handled.
	world.PumpOnGameThread(state, 2);
	world.net.PushType(1, network::Event::ET_CLIENT_DISCONNECT, "10.0.0.1");
	world.PumpOnGameThread(state, 2);
	// The collection comes between queueing and running, so the waiting work must keep what it
	// needs alive.
	world.Collect();
	world.Drain();
	// Draining only leaves the refusal behind; it takes another poll to act on it and log it.
	world.Pump(state);
	EXPECT_TRUE(world.game.GetQueuedEvents().empty());
	EXPECT_EQ(world.CountLog("Network protocol error (cid: 1): event caller slot mismatch"), 1u);
	EXPECT_EQ(state->slots->GetSlot(1)->GetState(), Slot::SS_OPEN);
}

// Resolving is the host's own step: a resolved value that a client put into
// its event is dropped before the event reaches the game.
TEST_F(ServerEventsTest, AClientsResolvedValueIsDropped) {
	// Serialized by hand rather than through Wire, because the resolved value must be set before
	// the bytes are made.
	GameEvent* forged = events.Make(1, "attack");
	world.Run([&]() { forged->SetResolved(new osk::value::Int(world.Space(), 1000)); });
	types::Buffer buffer;
	buffer.WriteString(forged->Serialize().ToString());
	Packet packet(Packet::PT_GAME_EVENTS);
	packet.str = buffer.ToString();
	world.net.PushPacket(1, packet);
	world.Pump(state);
	ASSERT_EQ(world.game.GetQueuedEvents().size(), 1u);
	EXPECT_EQ(world.game.GetQueuedEvents()[0]->GetEventName(), "attack");
	EXPECT_EQ(world.game.GetQueuedEvents()[0]->GetResolved(), nullptr);
}

// Two depths of damage: client 1 sends a proper outer buffer whose string is no event, client 2 a
// packet with no payload set at all. Each must be kicked for its own packet.
TEST_F(ServerEventsTest, UnreadableEventBytesKickTheSender) {
	Packet garbage(Packet::PT_GAME_EVENTS);
	types::Buffer buffer;
	buffer.WriteString("not an event");
	garbage.str = buffer.ToString();
	world.net.PushPacket(1, garbage);
	Packet empty(Packet::PT_GAME_EVENTS);
	world.net.PushPacket(2, empty);
	world.Pump(state);
	EXPECT_TRUE(world.game.GetQueuedEvents().empty());
	for (uint32_t cid : { 1u, 2u }) {
		ASSERT_FALSE(world.net.SentTo(cid).empty());
		EXPECT_EQ(world.net.SentTo(cid).back().type, Packet::PT_KICK) << cid;
	}
}

// An honest client's event may name what the host's game removed while it
// travelled (here a player whose seat is empty on the host): the event is
// refused with an answer to its sender, who stays.
TEST_F(ServerEventsTest, AnEventNamingWhatTheHostNoLongerHasIsRefused) {
	Player gone("Gone", Player::PR_CLIENT, nullptr, "");
	// Only the player is told of the slot; the slot is not given the player. The event thus refers
	// to seat 4, which the host finds empty when it reads the event.
	gone.SetSlot(state->slots->GetSlot(4));
	GameEvent* event = nullptr;
	world.Run([&]() {
		osk::ExecutionPointer ep;
		// The id is given explicitly because the answer must carry it back to the sender.
		event = new GameEvent(&world.game, GameEvent::EO_LOCAL, 1, world.Space(), world.Context(), osk::si_t(), ep,
			"trade", { { "with", gone.Wrap(world.Space(), world.Context(), osk::si_t(), ep) } }, "1_7");
		world.Keep(event);
	});
	types::Buffer buffer;
	buffer.WriteString(event->Serialize().ToString());
	Packet packet(Packet::PT_GAME_EVENTS);
	packet.str = buffer.ToString();
	world.net.PushPacket(1, packet);
	// The host's game finds players through its state.
	world.game.SetState(state);
	world.Pump(state);
	world.game.SetState(nullptr);
	EXPECT_TRUE(world.game.GetQueuedEvents().empty());
	EXPECT_EQ(world.CountLog("Event rejected: player reference to an empty slot: 4 (event 'trade' from cid 1)"), 1u);
	const auto answers = world.net.SentTo(1);
	// Exactly one packet, the answer, so no kick was sent along with it.
	ASSERT_EQ(answers.size(), 1u);
	EXPECT_EQ(answers[0].type, Packet::PT_GAME_EVENT_RESPONSE);
	EXPECT_EQ(answers[0].str, "1_7");
	EXPECT_FALSE(answers[0].boolean);
	EXPECT_EQ(state->slots->GetSlot(1)->GetCid(), 1);
}

// Caller 0 is the host, so its event goes to both clients, while an event called by 1 or 2 goes
// only to the other one. The host sends nothing to itself.
TEST_F(ServerEventsTest, RelayInTheLobbySkipsOnlyTheInitiator) {
	server->SendGameEvent(events.Make(0, "host_event"));
	server->SendGameEvent(events.Make(1, "from_one"));
	server->SendGameEvent(events.Make(2, "from_two"));
	world.Pump(state);
	EXPECT_EQ(EventsTo(1), (std::vector<std::string>{ "host_event", "from_two" }));
	EXPECT_EQ(EventsTo(2), (std::vector<std::string>{ "host_event", "from_one" }));
	EXPECT_TRUE(EventsTo(0).empty());
}

TEST_F(ServerEventsTest, ReadyResetEventsClearTheFlagsOnceAfterTheBatch) {
	for (uint32_t cid : { 1u, 2u }) {
		Packet flags(Packet::PT_UPDATE_FLAGS);
		flags.num2 = Slot::PF_READY;
		world.net.PushPacket(cid, flags);
	}
	world.Pump(state);
	world.net.sent.clear();
	// Both names are in the server's READY_RESET_EVENTS, so a reset per event would give four flag
	// updates to each client. Two are expected, one for each seat cleared.
	server->SendGameEvent(events.Make(0, "select_faction"));
	server->SendGameEvent(events.Make(0, "game_settings"));
	world.Pump(state);
	EXPECT_FALSE(state->slots->GetSlot(1)->HasPlayerFlag(Slot::PF_READY));
	EXPECT_FALSE(state->slots->GetSlot(2)->HasPlayerFlag(Slot::PF_READY));
	// Both events first, then the two cleared flags.
	EXPECT_EQ(world.net.KindsTo(1), (std::vector<int>{ Packet::PT_GAME_EVENTS, Packet::PT_GAME_EVENTS,
										 Packet::PT_FLAGS_UPDATE, Packet::PT_FLAGS_UPDATE }));
	EXPECT_EQ(world.CountLog("Clearing 'ready' flag of P1"), 1u);
}

TEST_F(ServerEventsTest, OnceTheGameRunsOnlySyncedSeatsGetEvents) {
	server->SetGameState(Connection::GS_RUNNING);
	Packet synced(Packet::PT_UPDATE_FLAGS);
	synced.num2 = Slot::PF_GAME_SYNCED;
	world.net.PushPacket(2, synced);
	world.Pump(state);
	// Drops whatever the state change and the flags caused to be sent, leaving only the relay to
	// compare.
	world.net.sent.clear();
	server->SendGameEvent(events.Make(0, "select_faction"));
	world.Pump(state);
	EXPECT_TRUE(EventsTo(1).empty());
	EXPECT_EQ(EventsTo(2), std::vector<std::string>{ "select_faction" });
	EXPECT_EQ(world.net.KindsTo(2), std::vector<int>{ Packet::PT_GAME_EVENTS });
}

// The 256th event fills the batch and sends it, e0 to e255, without a poll. The 257th, e256, stays
// behind in a new batch.
TEST_F(ServerEventsTest, BatchFlushesAtItsLimitAndIsDroppedWithoutFlush) {
	for (int i = 0; i < 257; i++) {
		server->SendGameEvent(events.Make(0, "e" + std::to_string(i)));
	}
	// Only the network is run: a poll of the state would flush the remaining event as well.
	world.net.Iterate();
	const auto first = EventsTo(1);
	ASSERT_EQ(first.size(), 256u);
	EXPECT_EQ(first.front(), "e0");
	EXPECT_EQ(first.back(), "e255");
	// Polling with false discards the batch instead of flushing it, so the pump after it has
	// nothing more to send and the count stays at 256.
	world.Run([&]() { server->IterateAndMaybeDelete(false); });
	world.Pump(state);
	EXPECT_EQ(EventsTo(1).size(), 256u);
}

// The game module batches events and answers them on the scripts' thread
// while the game thread polls, seats and unseats clients and sends: every
// event reaches every seated client once, in the order it was batched, and
// every answer its initiator; nothing is sent but from the polling thread.
TEST_F(ServerEventsTest, EventsBatchedOnAnotherThreadGoOutInOrderFromThePoll) {
	// Well over the batch limit: 1500 events fill 256 five times and leave 220, on top of the
	// explicit flushes at 0, 333, 666, 999 and 1332.
	const int count = 1500;
	std::vector<GameEvent*> made;
	std::vector<std::string> expected;
	for (int i = 0; i < count; i++) {
		// All events are made before the thread starts, so the other thread only sends and does
		// not touch the maker's counter.
		made.push_back(events.Make(0, "e" + std::to_string(i)));
		expected.push_back("e" + std::to_string(i));
	}
	std::vector<std::string> answers;
	for (int i = 0; i < count; i += 100) {
		answers.push_back("1_" + std::to_string(i));
	}
	world.Pump(state, 1);
	std::atomic<bool> done{ false };
	std::thread scripts([&]() {
		for (int i = 0; i < count; i++) {
			server->SendGameEvent(made[i]);
			if (i % 100 == 0) {
				server->SendGameEventResponse(1, "1_" + std::to_string(i), true, nullptr);
			}
			if (i % 333 == 0) {
				server->FlushGameEvents();
			}
		}
		done = true;
	});
	// A third client comes and goes meanwhile, which changes the seats and
	// the cid map that the relay walks.
	Packet auth(Packet::PT_AUTH);
	auth.vec = { "tvid-3", "P3" };
	// Runs until the other thread is done, but for at least eight rounds, so the third client
	// joins at rounds 0 and 4 and leaves at 2 and 6 even when the sending finishes early.
	for (int round = 0; !done.load() || round < 8; round++) {
		if (round % 4 == 0) {
			world.net.PushType(3, network::Event::ET_CLIENT_CONNECT, "10.0.0.3");
			world.net.PushPacket(3, auth, "10.0.0.3");
		}
		else if (round % 4 == 2) {
			world.net.PushType(3, network::Event::ET_CLIENT_DISCONNECT, "10.0.0.3");
		}
		world.Pump(state, 1);
	}
	scripts.join();
	// Sends and records what was still batched when the thread ended. The packets are compared
	// only after this, with the other thread joined.
	world.Pump(state);
	EXPECT_EQ(EventsTo(1), expected);
	EXPECT_EQ(EventsTo(2), expected);
	std::vector<std::string> answered;
	for (const auto& packet : world.net.SentTo(1)) {
		if (packet.type == Packet::PT_GAME_EVENT_RESPONSE) {
			answered.push_back(packet.str);
		}
	}
	EXPECT_EQ(answered, answers);
}

// The first argument is the initiator's seat. Seat 0 is the host's and seat 9 does not exist, so
// those two answers send nothing and only two packets are recorded in total.
TEST_F(ServerEventsTest, AnswersGoToTheInitiatorsClient) {
	server->SendGameEventResponse(2, "2_7", false, nullptr);
	osk::Value* value = nullptr;
	world.Run([&]() { value = new osk::value::Int(world.Space(), 99); });
	server->SendGameEventResponse(1, "1_3", true, value);
	server->SendGameEventResponse(0, "0_1", true, nullptr);
	server->SendGameEventResponse(9, "9_1", true, nullptr);
	// Answers do not wait for the state's poll as batched events do; running the network alone is
	// enough to record them.
	world.net.Iterate();
	ASSERT_EQ(world.net.SentTo(2).size(), 1u);
	const Packet rejected = world.net.SentTo(2)[0];
	EXPECT_EQ(rejected.type, Packet::PT_GAME_EVENT_RESPONSE);
	EXPECT_EQ(rejected.str, "2_7");
	EXPECT_FALSE(rejected.boolean);
	EXPECT_EQ(rejected.str2, "");
	ASSERT_EQ(world.net.SentTo(1).size(), 1u);
	const Packet accepted = world.net.SentTo(1)[0];
	EXPECT_TRUE(accepted.boolean);
	types::Buffer expected;
	// The resolved value travels as its serialized bytes, so the expected text is built by
	// serializing the same value again.
	osk::Value::Serialize(&expected, value);
	EXPECT_EQ(accepted.str2, expected.ToString());
	EXPECT_TRUE(world.net.SentTo(0).empty());
	EXPECT_EQ(world.net.sent.size(), 2u);
}

// A client that has connected to a host. From this side the host is cid 0, both for the packets
// pushed in and for those sent out.
class ClientEventsTest : public ::testing::Test {
protected:
	void SetUp() override {
		state = world.NewState("Me");
		client = world.Open<Client>(state);
		world.Execute("conn.open();", client);
		world.Pump(state);
	}

	test::ConnectionWorld world;
	EventMaker events{ world };
	game::backend::State* state = nullptr;
	Client* client = nullptr;
};

TEST_F(ClientEventsTest, HostEventsAndAnswersAreQueuedInTheGame) {
	world.net.PushPacket(0, events.Wire(0, "host_move"));
	Packet answer(Packet::PT_GAME_EVENT_RESPONSE);
	answer.str = "1_5";
	answer.boolean = true;
	types::Buffer value;
	world.Run([&]() { osk::Value::Serialize(&value, new osk::value::Int(world.Space(), 12)); });
	answer.str2 = value.ToString();
	world.net.PushPacket(0, answer);
	Packet rejected(Packet::PT_GAME_EVENT_RESPONSE);
	// Neither the result nor a value is set, which must arrive as a refusal with a null resolved
	// value.
	rejected.str = "1_6";
	world.net.PushPacket(0, rejected);
	world.Pump(state);

	ASSERT_EQ(world.game.GetQueuedEvents().size(), 1u);
	// Made as EO_LOCAL like the others, but marked as the server's because it came from the host.
	EXPECT_EQ(world.game.GetQueuedEvents()[0]->GetOrigin(), GameEvent::EO_SERVER);
	EXPECT_EQ(world.game.GetQueuedEvents()[0]->GetEventName(), "host_move");
	const auto& answers = world.game.GetQueuedEventResponses();
	ASSERT_EQ(answers.size(), 2u);
	EXPECT_EQ(answers[0].event_id, "1_5");
	EXPECT_TRUE(answers[0].result);
	ASSERT_NE(answers[0].resolved, nullptr);
	EXPECT_EQ(answers[0].resolved->ToString(), "12");
	EXPECT_EQ(answers[1].event_id, "1_6");
	EXPECT_FALSE(answers[1].result);
	EXPECT_EQ(answers[1].resolved, nullptr);
}

TEST_F(ClientEventsTest, UnreadableEventsFromTheHostEndTheConnection) {
	Packet garbage(Packet::PT_GAME_EVENT_RESPONSE);
	garbage.str = "1_1";
	// Not a serialized value. The client closes its connection over it and queues no answer,
	// whereas a host kicks the one sender and goes on.
	garbage.str2 = "junk";
	world.net.PushPacket(0, garbage);
	world.Pump(state);
	EXPECT_TRUE(world.game.GetQueuedEventResponses().empty());
	EXPECT_EQ(world.CountLog("Connection closed"), 1u);
}

TEST_F(ClientEventsTest, OwnEventsGoOutOnePacketEachInOrder) {
	client->SendGameEvent(events.Make(1, "a"));
	client->SendGameEvent(events.Make(1, "b"));
	client->SendGameEvent(events.Make(1, "c"));
	world.Pump(state);
	std::vector<std::string> names;
	// SetUp does not clear the record here, so the type check also requires that connecting sent
	// the host no packet of another kind.
	for (const auto& packet : world.net.SentTo(0)) {
		ASSERT_EQ(packet.type, Packet::PT_GAME_EVENTS);
		names.push_back(NameOf(packet));
	}
	EXPECT_EQ(names, (std::vector<std::string>{ "a", "b", "c" }));
	// The three events are held until the poll and logged as one batch, though each travels in a
	// packet of its own.
	EXPECT_EQ(world.CountLog("Sending 3 game events"), 1u);
}

}  // namespace
