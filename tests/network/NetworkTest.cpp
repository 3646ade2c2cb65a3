/*
 * Tests how the network module queues requests, processes them and hands back answers, with no
 * sockets involved. A fake transport replaces the hooks that would do real work, returning
 * prepared answers and recording what it was asked. A test queues requests through the MT_ calls,
 * lets Iterate process them and then fetches an answer by its id, which also removes it. One test
 * runs Iterate on a second thread and reads the recordings only after joining it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "network/Network.h"
#include "support/LogCapture.h"
#include "types/Packet.h"

namespace {

using network::Event;
using network::MT_Response;

// A transport that records what the module asks of it and answers as told.
class FakeTransport : public network::Network {
public:
	std::string GetClassName() const override { return "FakeTransport"; }

	using Network::AddEvent;
	using Network::InvalidateEvents;

	// Returned unchanged by ListenStart, so a test that wants another outcome sets it before the
	// request is processed.
	MT_Response listen_answer{ network::R_SUCCESS, "", {} };
	MT_Response connect_answer{ network::R_SUCCESS, "", {} };
	// Hook calls in the order they came, each with its argument appended, so one comparison checks
	// both the sequence and the arguments.
	std::vector<std::string> calls;
	// Every outgoing event carried out, in order.
	std::vector<Event> carried_out;

	// Counts (and erases) the answered entries of the request table: ids are
	// small numbers in a test process.
	size_t CountAnswered() {
		size_t count = 0;
		// The new request's id serves as the upper end of the scan, which relies on ids counting
		// upwards.
		const mt_id_t last = MT_Noop();
		Iterate();
		for (mt_id_t id = 1; id < last; id++) {
			if (MT_GetResponse(id).result != network::R_NONE) {
				count++;
			}
		}
		// The loop stops short of the noop's own answer, so it is fetched here; left in the table,
		// it would be counted by the next call.
		MT_GetResponse(last);
		return count;
	}

protected:
	MT_Response ListenStart() override {
		calls.push_back("ListenStart");
		return listen_answer;
	}
	MT_Response ListenStop() override {
		calls.push_back("ListenStop");
		return { network::R_SUCCESS, "", {} };
	}
	// The flag is ignored because this hook returns at once; a canceled attempt is played by
	// putting R_CANCELED into connect_answer.
	MT_Response Connect(const std::string& address, const std::atomic<bool>&) override {
		calls.push_back("Connect " + address);
		return connect_answer;
	}
	MT_Response Disconnect() override {
		calls.push_back("Disconnect");
		return { network::R_SUCCESS, "", {} };
	}
	MT_Response DisconnectClient(uint32_t cid) override {
		calls.push_back("DisconnectClient " + std::to_string(cid));
		return { network::R_SUCCESS, "", {} };
	}
	void ProcessEvents() override {
		for (const auto& event : m_outgoing_events) {
			carried_out.push_back(event);
			if (event.type == Event::ET_DISCONNECT) {
				// The mode selects the hook. With CM_NONE neither one runs, though the event has
				// already been recorded.
				if (GetMode() == network::CM_SERVER) {
					ListenStop();
				}
				else if (GetMode() == network::CM_CLIENT) {
					Disconnect();
				}
			}
		}
		// Without this the next call would record the same events again. It waits until after the
		// loop because clearing invalidates the iterators in use there.
		m_outgoing_events.clear();
	}
};

Event MakeEvent(uint32_t cid, Event::event_type_t type, const std::string& data = "") {
	Event event;
	event.cid = cid;
	event.type = type;
	event.data = data;
	return event;
}

// Googletest builds a new fixture for each test, so the mode, the queues and the recordings start
// afresh.
class NetworkTest : public ::testing::Test {
protected:
	// Allows the request a single Iterate, so R_NONE comes back if that round left no answer. The
	// caller's MT_ call is evaluated as the argument, hence queued before Iterate runs. Not for
	// use while another thread runs the module.
	MT_Response Answer(network::Network::mt_id_t id) {
		net.Iterate();
		return net.MT_GetResponse(id);
	}
	std::vector<Event> FetchEvents() {
		const auto response = Answer(net.MT_GetEvents());
		EXPECT_EQ(response.result, network::R_SUCCESS);
		return response.events;
	}

	// Declared before net, so it is constructed first and destroyed last and spans the module's
	// whole lifetime.
	test::LogCapture log;
	FakeTransport net;
};

TEST_F(NetworkTest, AnswersAreThereOnceAndOnlyWhenProcessed) {
	// An id that was never handed out reads just like one still waiting: R_NONE and no error.
	EXPECT_EQ(net.MT_GetResponse(12345678).result, network::R_NONE);
	const auto id = net.MT_Noop();
	EXPECT_EQ(net.MT_GetResponse(id).result, network::R_NONE);
	net.Iterate();
	const auto response = net.MT_GetResponse(id);
	EXPECT_EQ(response.result, network::R_SUCCESS);
	EXPECT_EQ(response.message, "");
	EXPECT_TRUE(response.events.empty());
	EXPECT_EQ(net.MT_GetResponse(id).result, network::R_NONE);
}

TEST_F(NetworkTest, ConnectSetsTheModeOnlyOnSuccess) {
	net.connect_answer = { network::R_ERROR, "Connection failed: 111", {} };
	auto response = Answer(net.MT_Connect(network::CM_CLIENT, "example"));
	EXPECT_EQ(response.result, network::R_ERROR);
	EXPECT_EQ(response.message, "Connection failed: 111");
	EXPECT_EQ(net.GetMode(), network::CM_NONE);

	net.connect_answer = { network::R_CANCELED, "", {} };
	EXPECT_EQ(Answer(net.MT_Connect(network::CM_CLIENT, "example")).result, network::R_CANCELED);
	EXPECT_EQ(net.GetMode(), network::CM_NONE);

	// connect_answer still holds R_CANCELED, but server mode goes through ListenStart and its own
	// answer, so this succeeds.
	EXPECT_EQ(Answer(net.MT_Connect(network::CM_SERVER)).result, network::R_SUCCESS);
	EXPECT_EQ(net.GetMode(), network::CM_SERVER);
	EXPECT_EQ(net.calls, (std::vector<std::string>{ "Connect example", "Connect example", "ListenStart" }));
}

// Connecting again ends the current mode first, and what that produced (or
// was received before) is discarded.
TEST_F(NetworkTest, ConnectWhileConnectedDisconnectsAndEmptiesTheQueues) {
	Answer(net.MT_Connect(network::CM_SERVER));
	// Plays a packet that was received but not yet fetched when the mode changes.
	net.AddEvent(MakeEvent(3, Event::ET_PACKET, "x"));
	EXPECT_EQ(Answer(net.MT_Connect(network::CM_CLIENT, "host")).result, network::R_SUCCESS);
	EXPECT_EQ(net.calls, (std::vector<std::string>{ "ListenStart", "ListenStop", "Connect host" }));
	EXPECT_TRUE(log.Contains("<" + net.GetFullName() +
							 "> Existing connection detected, trying disconnect"));
	EXPECT_EQ(net.GetMode(), network::CM_CLIENT);
	EXPECT_TRUE(FetchEvents().empty());
}

TEST_F(NetworkTest, InvalidModeAndUnknownRequestsThrow) {
	// Queuing the invalid mode raises nothing; the exception comes out of Iterate, on whichever
	// thread processes the request.
	net.MT_Connect(network::CM_NONE);
	EXPECT_THROW(net.Iterate(), std::runtime_error);

	// A fresh module, so the result does not depend on the state the exception left net in.
	FakeTransport other;
	network::MT_Request request;
	request.op = static_cast<network::op_t>(77);
	other.MT_CreateRequest(request);
	try {
		other.Iterate();
		FAIL() << "no error";
	}
	catch (const std::runtime_error& e) {
		EXPECT_STREQ(e.what(), "unknown network request 77");
	}
}

// Packets go out in the order of their requests, before a disconnect made
// after them in the same batch.
TEST_F(NetworkTest, PacketsAreCarriedOutInOrderBeforeADisconnect) {
	Answer(net.MT_Connect(network::CM_SERVER));
	types::Packet first(types::Packet::PT_MESSAGE);
	first.str = "one";
	types::Packet second(types::Packet::PT_KICK);
	second.str = "two";
	net.MT_SendPacket(first, 4);
	net.MT_SendPacket(second, 5);
	net.MT_DisconnectClient(4);
	net.MT_SendPacket(first, 0);
	const auto disconnect = net.MT_Disconnect();
	net.Iterate();
	EXPECT_EQ(net.MT_GetResponse(disconnect).result, network::R_SUCCESS);
	EXPECT_EQ(net.GetMode(), network::CM_NONE);

	// Stops the test when the count is off, since the indexing below would otherwise read past the
	// end.
	ASSERT_EQ(net.carried_out.size(), 5u);
	EXPECT_EQ(net.carried_out[0].type, Event::ET_PACKET);
	EXPECT_EQ(net.carried_out[0].cid, 4u);
	EXPECT_EQ(net.carried_out[0].data, first.Serialize().ToString());
	EXPECT_EQ(net.carried_out[1].data, second.Serialize().ToString());
	EXPECT_EQ(net.carried_out[1].cid, 5u);
	EXPECT_EQ(net.carried_out[2].type, Event::ET_CLIENT_DISCONNECT);
	EXPECT_EQ(net.carried_out[2].cid, 4u);
	EXPECT_EQ(net.carried_out[3].cid, 0u);
	EXPECT_EQ(net.carried_out[4].type, Event::ET_DISCONNECT);
}

TEST_F(NetworkTest, DisconnectsOutsideTheirModeChangeNothing) {
	// A request that does not apply is still answered with R_SUCCESS, so the answer alone does not
	// tell whether anything was done. The empty carried_out at the end does.
	EXPECT_EQ(Answer(net.MT_Disconnect()).result, network::R_SUCCESS);
	EXPECT_EQ(Answer(net.MT_DisconnectClient(3)).result, network::R_SUCCESS);
	Answer(net.MT_Connect(network::CM_CLIENT, "h"));
	EXPECT_EQ(Answer(net.MT_DisconnectClient(3)).result, network::R_SUCCESS);
	EXPECT_TRUE(net.carried_out.empty());
	EXPECT_EQ(net.GetMode(), network::CM_CLIENT);
}

// Send requests are never read: while disconnected nothing goes out, and no
// answered send stays in the request table.
TEST_F(NetworkTest, SendRequestsLeaveNoEntriesAndSendNothingWhileDisconnected) {
	types::Packet packet(types::Packet::PT_MESSAGE);
	const auto noop = net.MT_SendPacket(packet, 0);
	net.Iterate();
	EXPECT_TRUE(net.carried_out.empty());
	// R_NONE after an Iterate means here that the request was processed and its answer not kept,
	// not that it is still waiting.
	EXPECT_EQ(net.MT_GetResponse(noop).result, network::R_NONE);

	Answer(net.MT_Connect(network::CM_CLIENT, "h"));
	for (int i = 0; i < 10; i++) {
		net.MT_SendPacket(packet, 0);
	}
	net.Iterate();
	EXPECT_EQ(net.carried_out.size(), 10u);
	EXPECT_EQ(net.CountAnswered(), 0u);

	// An event sent by hand keeps its answer.
	const auto event = net.MT_SendEvent(MakeEvent(0, Event::ET_PACKET, "raw"));
	EXPECT_EQ(Answer(event).result, network::R_SUCCESS);
	EXPECT_EQ(net.carried_out.back().data, "raw");
}

// The module on a thread of its own, driven only by requests from this one,
// as the game drives it: every packet sent while connected goes out once and
// in order, packets sent while disconnected go nowhere, and no answered send
// stays in the table.
TEST_F(NetworkTest, RequestsFromAnotherThreadWhileTheModuleRuns) {
	std::atomic<bool> stop{ false };
	std::thread network_thread([&] {
		while (!stop.load()) {
			net.Iterate();
			std::this_thread::yield();
		}
	});
	// Polls rather than calling Iterate, which belongs to the other thread here. R_NONE is its
	// only sign to go on waiting, so it would never return for a request whose answer is not kept,
	// such as a packet send.
	const auto await = [&](network::Network::mt_id_t id) {
		for (;;) {
			const auto response = net.MT_GetResponse(id);
			if (response.result != network::R_NONE) {
				return response;
			}
			std::this_thread::yield();
		}
	};

	types::Packet packet(types::Packet::PT_MESSAGE);
	std::vector<std::string> expected;
	for (int round = 0; round < 3; round++) {
		// Queued after the previous round's disconnect was answered and before this round's
		// connect, so it is left out of expected.
		packet.str = "lost " + std::to_string(round);
		net.MT_SendPacket(packet, 0);
		// Waiting here makes sure the mode is set before the packets that must arrive are queued.
		EXPECT_EQ(await(net.MT_Connect(network::CM_CLIENT, "h")).result, network::R_SUCCESS);
		EXPECT_EQ(net.GetMode(), network::CM_CLIENT);
		for (int i = 0; i < 200; i++) {
			packet.str = std::to_string(round) + "/" + std::to_string(i);
			expected.push_back(packet.Serialize().ToString());
			net.MT_SendPacket(packet, 0);
			// True for i = 0, 50, 100 and 150, so event requests and cancels mix with the sends
			// four times a round.
			if (i % 50 == 0) {
				// Dropped, or answered before the cancel came and fetched.
				const auto cancelled = net.MT_GetEvents();
				net.MT_Cancel(cancelled);
				// Removes the answer if it came before the cancel; otherwise the entry would show
				// up in the final CountAnswered.
				net.MT_GetResponse(cancelled);
				EXPECT_EQ(await(net.MT_GetEvents()).result, network::R_SUCCESS);
			}
		}
		// The disconnect is queued behind the round's 200 sends, so its answer also shows that
		// they have been dealt with.
		EXPECT_EQ(await(net.MT_Disconnect()).result, network::R_SUCCESS);
		EXPECT_EQ(net.GetMode(), network::CM_NONE);
	}
	stop.store(true);
	// Must come before the checks below: carried_out has no lock, and CountAnswered calls Iterate
	// itself.
	network_thread.join();

	std::vector<std::string> sent;
	for (const auto& event : net.carried_out) {
		if (event.type == Event::ET_PACKET) {
			sent.push_back(event.data);
		}
	}
	// Compares 3 * 200 = 600 entries, so a lost, doubled or swapped packet fails the test, as does
	// a "lost" one that went out.
	EXPECT_EQ(sent, expected);
	EXPECT_EQ(net.CountAnswered(), 0u);
}

TEST_F(NetworkTest, GetEventsHandsOverTheQueueOldestFirst) {
	EXPECT_TRUE(FetchEvents().empty());
	net.AddEvent(MakeEvent(0, Event::ET_LISTEN));
	net.AddEvent(MakeEvent(1, Event::ET_CLIENT_CONNECT));
	const auto events = FetchEvents();
	ASSERT_EQ(events.size(), 2u);
	EXPECT_EQ(events[0].type, Event::ET_LISTEN);
	EXPECT_EQ(events[1].cid, 1u);
	EXPECT_TRUE(FetchEvents().empty());
}

TEST_F(NetworkTest, InvalidateKeepsOnlyTheClientsFirstDisconnect) {
	net.AddEvent(MakeEvent(2, Event::ET_CLIENT_CONNECT));
	net.AddEvent(MakeEvent(1, Event::ET_PACKET, "a"));
	net.AddEvent(MakeEvent(3, Event::ET_CLIENT_DISCONNECT));
	net.AddEvent(MakeEvent(2, Event::ET_PACKET, "b"));
	net.AddEvent(MakeEvent(2, Event::ET_ERROR, "c"));
	net.AddEvent(MakeEvent(2, Event::ET_CLIENT_DISCONNECT));
	net.AddEvent(MakeEvent(2, Event::ET_CLIENT_DISCONNECT));
	// Of the seven events five belong to cid 2. One disconnect stays, so 5 - 1 = 4 are dropped and
	// 7 - 4 = 3 remain, still in the order they were added.
	const std::string line = "<" + net.GetFullName() +
							 "> Invalidated 4 events for cid 2";
	net.InvalidateEvents(2);
	EXPECT_TRUE(log.Contains(line));
	log.Clear();
	// Only the kept disconnect is left for cid 2, and cid 9 has no events. Neither call drops
	// anything, so neither may log a line.
	net.InvalidateEvents(2);
	net.InvalidateEvents(9);
	EXPECT_TRUE(log.Lines().empty());

	const auto events = FetchEvents();
	ASSERT_EQ(events.size(), 3u);
	EXPECT_EQ(events[0].cid, 1u);
	EXPECT_EQ(events[1].cid, 3u);
	EXPECT_EQ(events[2].cid, 2u);
	EXPECT_EQ(events[2].type, Event::ET_CLIENT_DISCONNECT);
}

TEST(NetworkEventTest, FreshValuesAndNames) {
	Event event;
	EXPECT_EQ(event.cid, 0u);
	EXPECT_EQ(event.type, Event::ET_NONE);
	EXPECT_EQ(event.GetNamespace(), "Event::");
	// A fresh response must read as R_NONE, the same value that stands for no answer yet.
	network::MT_Response response;
	EXPECT_EQ(response.result, network::R_NONE);
}

}  // namespace
