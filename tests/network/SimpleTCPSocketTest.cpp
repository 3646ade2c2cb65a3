#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "network/simpletcp/SimpleTCP.h"
#include "support/LogCapture.h"
#include "support/PortLock.h"
#include "types/Buffer.h"
#include "types/Packet.h"

// The transport on real sockets. Its port is fixed, so these tests take a
// lock file for the length of each test (ctest runs tests of several programs
// and worktrees at once) and skip when another program holds the port.
namespace {

using network::Event;
using network::simpletcp::SimpleTCP;

constexpr uint16_t PORT = 4888;

class TestTCP : public SimpleTCP {
public:
	uint64_t now = 1000;

	void SetNextCid(uint32_t cid) { m_next_cid = cid; }
	size_t ConnectionCount() const { return m_connections.size(); }
	size_t ReceivedCount() const { return m_received_events.size(); }
	bool HasListener(const std::string& address) const {
		for (const auto& it : m_listeners) {
			if (it.second.address == address) {
				return true;
			}
		}
		return false;
	}
	std::string Prefix() const { return "<" + GetFullName() + "> "; }

protected:
	uint64_t GetCurrentTime() const override { return now; }
};

std::string Length(uint32_t n) {
	return std::string{ static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
						static_cast<char>(n >> 24) };
}

std::string Frame(const std::string& payload) {
	return Length(static_cast<uint32_t>(payload.size())) + payload;
}

types::Packet Message(const std::string& text, types::Packet::packet_type_t type = types::Packet::PT_MESSAGE) {
	types::Packet packet(type);
	packet.str = text;
	return packet;
}

std::string Bytes(const types::Packet& packet) {
	return packet.Serialize().ToString();
}

const std::string PING_FRAME("\x0E\x00\x00\x00\x02\x08\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x03", 18);
const std::string PONG_FRAME("\x0E\x00\x00\x00\x02\x08\x00\x00\x00\x04\x00\x00\x00\x00\x00\x00\x00\x04", 18);
const std::string CLOSE_NOTICE("\x00\x00\x00\x00", 4);

// A peer that speaks raw bytes, for what must be exact on the wire.
class RawPeer {
public:
	~RawPeer() { Close(); }

	bool Connect(int family = AF_INET) {
		m_fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
		if (m_fd < 0) {
			return false;
		}
		int result;
		if (family == AF_INET) {
			sockaddr_in address{};
			address.sin_family = AF_INET;
			address.sin_port = htons(PORT);
			address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
			result = connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
		}
		else {
			sockaddr_in6 address{};
			address.sin6_family = AF_INET6;
			address.sin6_port = htons(PORT);
			address.sin6_addr = in6addr_loopback;
			result = connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
		}
		return result == 0;
	}

	// Blocks until everything went out.
	bool Send(const std::string& bytes) {
		size_t done = 0;
		while (done < bytes.size()) {
			const ssize_t sent = send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
			if (sent <= 0) {
				return false;
			}
			done += static_cast<size_t>(sent);
		}
		return true;
	}

	// Reads exactly n bytes, running pump between tries; less on end of
	// stream or after a few seconds.
	std::string Read(size_t n, const std::function<void()>& pump) {
		std::string result;
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (result.size() < n && std::chrono::steady_clock::now() < deadline) {
			pump();
			pollfd p{ m_fd, POLLIN, 0 };
			if (poll(&p, 1, 1) <= 0) {
				continue;
			}
			char chunk[65536];
			const ssize_t got = recv(m_fd, chunk, std::min(sizeof(chunk), n - result.size()), 0);
			if (got <= 0) {
				break;
			}
			result.append(chunk, static_cast<size_t>(got));
		}
		return result;
	}

	// True once the other side closed and nothing more came.
	bool AtEnd(const std::function<void()>& pump) {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (std::chrono::steady_clock::now() < deadline) {
			pump();
			pollfd p{ m_fd, POLLIN, 0 };
			if (poll(&p, 1, 1) <= 0) {
				continue;
			}
			char c;
			const ssize_t got = recv(m_fd, &c, 1, 0);
			return got <= 0;
		}
		return false;
	}

	void Close() {
		if (m_fd >= 0) {
			close(m_fd);
			m_fd = -1;
		}
	}

	int Fd() const { return m_fd; }

private:
	int m_fd = -1;
};

class SocketTest : public ::testing::Test {
protected:
	void SetUp() override {
		if (!m_lock.Acquire()) {
			GTEST_SKIP() << "the lock of TCP port 4888 could not be taken";
		}
	}

	void TearDown() override {
		server.Stop();
		client.Stop();
	}

	// Listens on the port; false (the test then skips) when another program
	// holds it.
	bool Listen() {
		const auto id = server.MT_Connect(network::CM_SERVER);
		server.Iterate();
		const auto response = server.MT_GetResponse(id);
		if (response.result != network::R_SUCCESS || !server.HasListener("0.0.0.0")) {
			return false;
		}
		Pump();
		EXPECT_EQ(Take(server_events), std::vector<Event::event_type_t>{ Event::ET_LISTEN });
		return true;
	}

	// One round of both modules, which also fetches their received events.
	void Pump() {
		const auto server_id = server.MT_GetEvents();
		const auto client_id = client.MT_GetEvents();
		server.Iterate();
		client.Iterate();
		for (auto& event : server.MT_GetResponse(server_id).events) {
			server_events.push_back(event);
		}
		for (auto& event : client.MT_GetResponse(client_id).events) {
			client_events.push_back(event);
		}
	}

	// Pumps until the events hold at least count entries, for up to a minute
	// (a loaded machine may take many seconds for a long send queue).
	bool PumpFor(std::vector<Event>& events, size_t count) {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		while (events.size() < count && std::chrono::steady_clock::now() < deadline) {
			Pump();
			std::this_thread::sleep_for(std::chrono::microseconds(200));
		}
		return events.size() >= count;
	}

	void PumpRounds(int rounds) {
		for (int i = 0; i < rounds; i++) {
			Pump();
			std::this_thread::sleep_for(std::chrono::microseconds(200));
		}
	}

	// The types of the events, which are then forgotten.
	static std::vector<Event::event_type_t> Take(std::vector<Event>& events) {
		std::vector<Event::event_type_t> types;
		for (const auto& event : events) {
			types.push_back(event.type);
		}
		events.clear();
		return types;
	}

	network::result_t ConnectClient(const std::string& address) {
		const auto id = client.MT_Connect(network::CM_CLIENT, address);
		client.Iterate();
		return client.MT_GetResponse(id).result;
	}

	uint32_t AcceptRaw(RawPeer& peer, int family = AF_INET) {
		EXPECT_TRUE(peer.Connect(family));
		if (!PumpFor(server_events, 1)) {
			ADD_FAILURE() << "no client connect event";
			return 0;
		}
		const Event event = server_events.front();
		server_events.erase(server_events.begin());
		EXPECT_EQ(event.type, Event::ET_CLIENT_CONNECT);
		return event.cid;
	}

	std::function<void()> Pumping() {
		return [this] { Pump(); };
	}

	test::PortLock m_lock;
	test::LogCapture log;
	TestTCP server;
	TestTCP client;
	std::vector<Event> server_events;
	std::vector<Event> client_events;
};

#define LISTEN_OR_SKIP()                                                          \
	if (!Listen()) {                                                              \
		GTEST_SKIP() << "TCP port 4888 is in use by another program on this machine"; \
	}

TEST_F(SocketTest, ServerAndClientExchangePacketsInOrder) {
	LISTEN_OR_SKIP();
	ASSERT_EQ(ConnectClient("127.0.0.1"), network::R_SUCCESS);
	EXPECT_EQ(client.GetMode(), network::CM_CLIENT);
	ASSERT_TRUE(PumpFor(server_events, 1));
	EXPECT_EQ(server_events[0].type, Event::ET_CLIENT_CONNECT);
	EXPECT_EQ(server_events[0].cid, 1u);
	EXPECT_EQ(server_events[0].address, "127.0.0.1");
	server_events.clear();

	for (int i = 0; i < 5; i++) {
		client.MT_SendPacket(Message("from client " + std::to_string(i)), 0);
	}
	ASSERT_TRUE(PumpFor(server_events, 5));
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(server_events[i].type, Event::ET_PACKET);
		EXPECT_EQ(server_events[i].cid, 1u);
		EXPECT_EQ(server_events[i].address, "127.0.0.1");
		EXPECT_EQ(server_events[i].data, Bytes(Message("from client " + std::to_string(i))));
	}
	server_events.clear();

	types::Packet reply(types::Packet::PT_GAME_EVENT_RESPONSE);
	reply.str = "event";
	reply.boolean = true;
	reply.str2 = "answer";
	server.MT_SendPacket(reply, 1);
	// A packet for an unknown cid, and one with cid 0 on the server, go
	// nowhere.
	server.MT_SendPacket(Message("lost"), 9);
	server.MT_SendPacket(Message("lost"), 0);
	ASSERT_TRUE(PumpFor(client_events, 1));
	PumpRounds(20);
	ASSERT_EQ(client_events.size(), 1u);
	EXPECT_EQ(client_events[0].type, Event::ET_PACKET);
	EXPECT_EQ(client_events[0].cid, 0u);
	EXPECT_EQ(client_events[0].data, Bytes(reply));
	client_events.clear();

	// The client leaves: the server hears the close notice; the client itself
	// gets no event.
	client.MT_Disconnect();
	ASSERT_TRUE(PumpFor(server_events, 1));
	EXPECT_EQ(server_events[0].type, Event::ET_CLIENT_DISCONNECT);
	EXPECT_EQ(server_events[0].cid, 1u);
	EXPECT_TRUE(log.Contains(server.Prefix() + "Connection closed by remote host"));
	EXPECT_TRUE(log.Contains(server.Prefix() + "Closing connection to 127.0.0.1 ( cid 1 )"));
	EXPECT_TRUE(client_events.empty());
	EXPECT_EQ(client.GetMode(), network::CM_NONE);
	EXPECT_EQ(server.ConnectionCount(), 0u);
}

// cids keep counting across server restarts; a client that loses the
// server gets ET_DISCONNECT and stays in client mode.
TEST_F(SocketTest, ServerStopEndsClientsAndCidsGoOn) {
	LISTEN_OR_SKIP();
	ASSERT_EQ(ConnectClient("127.0.0.1"), network::R_SUCCESS);
	ASSERT_TRUE(PumpFor(server_events, 1));
	EXPECT_EQ(server_events[0].cid, 1u);
	server_events.clear();

	server.MT_Disconnect();
	ASSERT_TRUE(PumpFor(client_events, 1));
	EXPECT_EQ(Take(client_events), std::vector<Event::event_type_t>{ Event::ET_DISCONNECT });
	EXPECT_EQ(client.GetMode(), network::CM_CLIENT);
	// Sending meanwhile goes nowhere.
	client.MT_SendPacket(Message("nobody"), 0);
	PumpRounds(5);
	EXPECT_TRUE(client_events.empty());

	auto types = Take(server_events);
	ASSERT_GE(types.size(), 2u);
	EXPECT_EQ(types[0], Event::ET_CLIENT_DISCONNECT);
	for (size_t i = 1; i < types.size(); i++) {
		EXPECT_EQ(types[i], Event::ET_DISCONNECT);
	}
	EXPECT_TRUE(log.Contains(server.Prefix() + "Server stopped"));

	ASSERT_TRUE(Listen());
	ASSERT_EQ(ConnectClient("127.0.0.1"), network::R_SUCCESS);
	EXPECT_TRUE(log.Contains(client.Prefix() + "Connection successful"));
	ASSERT_TRUE(PumpFor(server_events, 1));
	EXPECT_EQ(server_events[0].type, Event::ET_CLIENT_CONNECT);
	EXPECT_EQ(server_events[0].cid, 2u);
}

TEST_F(SocketTest, PingPongAndCloseNoticeBytes) {
	LISTEN_OR_SKIP();
	RawPeer peer;
	const uint32_t cid = AcceptRaw(peer);
	ASSERT_NE(cid, 0u);

	// The peer asks: the server answers with a pong.
	ASSERT_TRUE(peer.Send(PING_FRAME));
	EXPECT_EQ(peer.Read(18, Pumping()), PONG_FRAME);

	// The server hears nothing for more than 12 s: one ping.
	server.now += 13;
	EXPECT_EQ(peer.Read(18, Pumping()), PING_FRAME);
	PumpRounds(20);
	ASSERT_TRUE(peer.Send(PONG_FRAME));
	PumpRounds(20);
	EXPECT_TRUE(server_events.empty());

	// Dropping the client sends the close notice, then the stream ends.
	server.MT_DisconnectClient(cid);
	EXPECT_EQ(peer.Read(4, Pumping()), CLOSE_NOTICE);
	EXPECT_TRUE(peer.AtEnd(Pumping()));
	ASSERT_TRUE(PumpFor(server_events, 1));
	EXPECT_EQ(server_events[0].type, Event::ET_CLIENT_DISCONNECT);
	EXPECT_EQ(server_events[0].cid, cid);
	EXPECT_TRUE(log.Contains(server.Prefix() + "Disconnect client event ( cid = " + std::to_string(cid) + " )"));
}

// A peer that answers a ping stays; one silent for more than 18 s goes.
TEST_F(SocketTest, SilenceTimesTheConnectionOut) {
	LISTEN_OR_SKIP();
	RawPeer peer;
	const uint32_t cid = AcceptRaw(peer);
	ASSERT_NE(cid, 0u);

	server.now += 13;
	EXPECT_EQ(peer.Read(18, Pumping()), PING_FRAME);
	ASSERT_TRUE(peer.Send(PONG_FRAME));
	PumpRounds(20);
	server.now += 18;
	PumpRounds(20);
	EXPECT_EQ(server.ConnectionCount(), 1u);
	EXPECT_TRUE(server_events.empty());
	// A second ping after another silence of more than 12 s.
	EXPECT_EQ(peer.Read(18, Pumping()), PING_FRAME);

	server.now += 1;
	ASSERT_TRUE(PumpFor(server_events, 1));
	EXPECT_EQ(server_events[0].type, Event::ET_CLIENT_DISCONNECT);
	EXPECT_EQ(server_events[0].cid, cid);
	EXPECT_EQ(peer.Read(4, Pumping()), CLOSE_NOTICE);
	bool timeout_logged = false;
	for (const auto& line : log.Lines()) {
		timeout_logged |= line.rfind(server.Prefix() + "Ping timeout on ", 0) == 0 &&
			line.find(" (cid " + std::to_string(cid) + ")") != std::string::npos;
	}
	EXPECT_TRUE(timeout_logged);
}

// On the client side the timeout ends the connection to the server.
TEST_F(SocketTest, ClientTimesOutASilentServer) {
	LISTEN_OR_SKIP();
	ASSERT_EQ(ConnectClient("127.0.0.1"), network::R_SUCCESS);
	ASSERT_TRUE(PumpFor(server_events, 1));
	server_events.clear();
	// The server's clock stands still, so it never pings; the client's jumps.
	client.now += 19;
	ASSERT_TRUE(PumpFor(client_events, 1));
	EXPECT_EQ(Take(client_events), std::vector<Event::event_type_t>{ Event::ET_DISCONNECT });
	ASSERT_TRUE(PumpFor(server_events, 1));
	EXPECT_EQ(Take(server_events), std::vector<Event::event_type_t>{ Event::ET_CLIENT_DISCONNECT });
}

TEST_F(SocketTest, UnreadablePayloadsAndImpossibleLengthsFromAPeer) {
	LISTEN_OR_SKIP();
	RawPeer peer;
	const uint32_t cid = AcceptRaw(peer);
	ASSERT_NE(cid, 0u);

	ASSERT_TRUE(peer.Send(Frame(std::string("\x07\x01\xff", 3)) + Frame(Bytes(Message("after")))));
	ASSERT_TRUE(PumpFor(server_events, 2));
	EXPECT_EQ(server_events[0].type, Event::ET_ERROR);
	EXPECT_EQ(server_events[0].cid, cid);
	EXPECT_FALSE(server_events[0].data.empty());
	EXPECT_EQ(server_events[1].type, Event::ET_PACKET);
	EXPECT_EQ(server_events[1].data, Bytes(Message("after")));
	server_events.clear();

	// A length beyond any buffer: the connection ends at once, not after the
	// ping timeout.
	ASSERT_TRUE(peer.Send(Length(0xFFFFFFFF) + std::string(1000, 'x')));
	ASSERT_TRUE(PumpFor(server_events, 1));
	EXPECT_EQ(server_events[0].type, Event::ET_CLIENT_DISCONNECT);
	EXPECT_EQ(server_events[0].cid, cid);
	EXPECT_EQ(peer.Read(4, Pumping()), CLOSE_NOTICE);
	EXPECT_TRUE(log.Contains(server.Prefix() +
							 "Frame of 4294967295 bytes does not fit the receive buffer, closing connection"));
	EXPECT_EQ(server.ConnectionCount(), 0u);
}

// A client that closed before its events were fetched leaves only its
// disconnect event.
TEST_F(SocketTest, ClosedClientsLeaveOnlyTheirDisconnect) {
	LISTEN_OR_SKIP();
	RawPeer first;
	RawPeer second;
	ASSERT_TRUE(first.Connect());
	ASSERT_TRUE(second.Connect());
	ASSERT_TRUE(first.Send(Frame(Bytes(Message("one")))));
	ASSERT_TRUE(second.Send(Frame(Bytes(Message("two")))));
	// Without fetching: both connect and both packets are queued.
	for (int i = 0; i < 50; i++) {
		server.Iterate();
		std::this_thread::sleep_for(std::chrono::microseconds(200));
	}
	ASSERT_TRUE(first.Send(CLOSE_NOTICE));
	for (int i = 0; i < 50; i++) {
		server.Iterate();
		std::this_thread::sleep_for(std::chrono::microseconds(200));
	}
	Pump();
	ASSERT_EQ(server_events.size(), 3u);
	EXPECT_EQ(server_events[0].type, Event::ET_CLIENT_CONNECT);
	EXPECT_EQ(server_events[0].cid, 2u);
	EXPECT_EQ(server_events[1].type, Event::ET_PACKET);
	EXPECT_EQ(server_events[1].cid, 2u);
	EXPECT_EQ(server_events[2].type, Event::ET_CLIENT_DISCONNECT);
	EXPECT_EQ(server_events[2].cid, 1u);
	EXPECT_TRUE(log.Contains(server.Prefix() + "Invalidated 2 events for cid 1"));
}

TEST_F(SocketTest, CidsWrapToOne) {
	LISTEN_OR_SKIP();
	server.SetNextCid(4294967294u);
	RawPeer first;
	RawPeer second;
	EXPECT_EQ(AcceptRaw(first), 4294967294u);
	EXPECT_EQ(AcceptRaw(second), 1u);
}

TEST_F(SocketTest, IPv6ClientsComeThroughTheIPv6Listener) {
	LISTEN_OR_SKIP();
	if (!server.HasListener("::")) {
		GTEST_SKIP() << "no IPv6 on this machine";
	}
	RawPeer peer;
	if (!peer.Connect(AF_INET6)) {
		GTEST_SKIP() << "no IPv6 loopback on this machine";
	}
	ASSERT_TRUE(PumpFor(server_events, 1));
	EXPECT_EQ(server_events[0].type, Event::ET_CLIENT_CONNECT);
	EXPECT_EQ(server_events[0].address, "::1");
}

TEST_F(SocketTest, ConnectingWhereNobodyListensFails) {
	// Only while the port is free on the loopback address.
	RawPeer probe;
	if (probe.Connect()) {
		GTEST_SKIP() << "something listens on TCP port 4888";
	}
	const auto id = client.MT_Connect(network::CM_CLIENT, "127.0.0.1");
	client.Iterate();
	const auto response = client.MT_GetResponse(id);
	EXPECT_EQ(response.result, network::R_ERROR);
	EXPECT_EQ(response.message, "Connection failed: " + std::to_string(ECONNREFUSED));
	EXPECT_EQ(client.GetMode(), network::CM_NONE);
}

// Listening again first ends every client and listener of the running
// server; what that queued is discarded with the rest of the queue.
TEST_F(SocketTest, ListeningAgainStartsFromAnEmptyQueue) {
	LISTEN_OR_SKIP();
	RawPeer peer;
	ASSERT_NE(AcceptRaw(peer), 0u);
	ASSERT_TRUE(peer.Send(Frame(Bytes(Message("unfetched")))));
	for (int i = 0; i < 20; i++) {
		server.Iterate();
	}
	ASSERT_TRUE(Listen());
	EXPECT_TRUE(log.Contains(server.Prefix() + "Existing connection detected, trying disconnect"));
	EXPECT_EQ(peer.Read(4, Pumping()), CLOSE_NOTICE);
	PumpRounds(5);
	EXPECT_TRUE(server_events.empty());
	EXPECT_EQ(server.ConnectionCount(), 0u);
}

// A server whose queue of pending connections is full leaves a connect
// attempt retrying; a cancel ends it long before the retries run out.
TEST_F(SocketTest, CancelEndsAConnectAttempt) {
	const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	ASSERT_GE(listener, 0);
	const int on = 1;
	setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_port = htons(PORT);
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener, 0) != 0) {
		close(listener);
		GTEST_SKIP() << "TCP port 4888 is in use by another program on this machine";
	}
	std::vector<int> fillers;
	for (int i = 0; i < 4; i++) {
		const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
		connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
		fillers.push_back(fd);
	}
	std::this_thread::sleep_for(std::chrono::milliseconds(50));

	const auto id = client.MT_Connect(network::CM_CLIENT, "127.0.0.1");
	// Timed from the cancel, so a late canceling thread does not count: a
	// cancel that works ends the attempt within one pause, while the retries
	// left after it take well over a second and a half.
	std::chrono::steady_clock::time_point canceled_at;  // read once joined
	std::thread canceler([&] {
		std::this_thread::sleep_for(std::chrono::milliseconds(200));
		canceled_at = std::chrono::steady_clock::now();
		client.MT_Cancel(id);
	});
	client.Iterate();
	const auto ended = std::chrono::steady_clock::now();
	canceler.join();
	const auto took = ended - canceled_at;
	for (const int fd : fillers) {
		close(fd);
	}
	close(listener);
	if (log.Contains(client.Prefix() + "Connection successful")) {
		GTEST_SKIP() << "the system took the connection despite the full queue";
	}
	EXPECT_LT(took, std::chrono::milliseconds(1500));
	// The cancelled request leaves no answer and no connection.
	EXPECT_EQ(client.MT_GetResponse(id).result, network::R_NONE);
	EXPECT_EQ(client.GetMode(), network::CM_NONE);
}

// Frames that the socket cannot take at once wait, whole and in order, for a
// peer that reads slowly.
TEST_F(SocketTest, FramesStayWholeWhenThePeerReadsLate) {
	LISTEN_OR_SKIP();
	RawPeer peer;
	const uint32_t cid = AcceptRaw(peer);
	ASSERT_NE(cid, 0u);
	const int count = 120;
	std::string expected;
	for (int i = 0; i < count; i++) {
		const auto packet = Message(std::to_string(i) + std::string(60000, static_cast<char>('a' + i % 26)));
		server.MT_SendPacket(packet, cid);
		expected += Frame(Bytes(packet));
	}
	// The server goes on while nothing is read.
	for (int i = 0; i < 20; i++) {
		Pump();
	}
	EXPECT_EQ(server.ConnectionCount(), 1u);
	const std::string got = peer.Read(expected.size(), Pumping());
	EXPECT_EQ(got.size(), expected.size());
	EXPECT_TRUE(got == expected);
	EXPECT_TRUE(server_events.empty());
}

// A peer that never reads is given up once too much waits for it.
TEST_F(SocketTest, APeerThatNeverReadsIsClosed) {
	LISTEN_OR_SKIP();
	RawPeer peer;
	const uint32_t cid = AcceptRaw(peer);
	ASSERT_NE(cid, 0u);
	const auto packet = Message(std::string(60000, 'q'));
	for (uint64_t sent = 0; sent < SimpleTCP::MAX_PENDING_OUTPUT + 8 * 1024 * 1024; sent += 60000) {
		server.MT_SendPacket(packet, cid);
	}
	ASSERT_TRUE(PumpFor(server_events, 1));
	EXPECT_EQ(server_events[0].type, Event::ET_CLIENT_DISCONNECT);
	EXPECT_EQ(server_events[0].cid, cid);
}

// While nobody fetches the received events, a flooding peer fills the queue
// only so far; then its bytes wait, and all of them come once fetched.
TEST_F(SocketTest, AFloodingPeerCannotGrowTheQueueWithoutBound) {
	LISTEN_OR_SKIP();
	RawPeer peer;
	const uint32_t cid = AcceptRaw(peer);
	ASSERT_NE(cid, 0u);
	const std::string frame = Frame(Bytes(Message(std::string(60000, 'f'))));
	const int count = 400;
	std::thread sender([&] {
		for (int i = 0; i < count; i++) {
			if (!peer.Send(frame)) {
				break;
			}
		}
	});
	// Until the queue has stood still for a while.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	size_t last = 0;
	for (int still = 0; still < 300 && std::chrono::steady_clock::now() < deadline;) {
		server.Iterate();
		std::this_thread::sleep_for(std::chrono::microseconds(100));
		still = server.ReceivedCount() == last ? still + 1 : 0;
		last = server.ReceivedCount();
	}
	// One fetch: the queue stopped at its bound.
	Pump();
	uint64_t queued = 0;
	for (const auto& event : server_events) {
		queued += event.data.size() + SimpleTCP::EVENT_OVERHEAD;
	}
	EXPECT_LT(server_events.size(), static_cast<size_t>(count));
	EXPECT_GE(queued, SimpleTCP::MAX_QUEUED_BYTES);
	EXPECT_LE(queued, SimpleTCP::MAX_QUEUED_BYTES + frame.size() + SimpleTCP::EVENT_OVERHEAD);
	EXPECT_TRUE(PumpFor(server_events, count));
	sender.join();
	EXPECT_EQ(server_events.size(), static_cast<size_t>(count));
	EXPECT_EQ(server.ConnectionCount(), 1u);
}

}  // namespace
