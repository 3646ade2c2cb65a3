#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "network/simpletcp/SimpleTCP.h"
#include "support/LogCapture.h"
#include "types/Buffer.h"
#include "types/Packet.h"

namespace {

using network::Event;
using network::simpletcp::SimpleTCP;

// The transport on a clock that the test sets.
class FramedTCP : public SimpleTCP {
public:
	using Network::m_now;
	uint64_t now = 1000;

	bool HasListener(const std::string& address) const {
		for (const auto& it : m_listeners) {
			if (it.second.address == address) {
				return true;
			}
		}
		return false;
	}
	std::string Prefix() const { return "<" + GetFullName() + "> "; }

	// A client connection over one end of a socket pair, as accepted.
	void AddClient(int fd, uint32_t cid) {
		fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
		m_connections[fd].Open(fd, cid, "peer", now);
		m_cid_to_socket[cid] = fd;
	}
	void SetTotalQueueLimit(uint64_t bytes) { m_max_total_queued = bytes; }
	void SetServerMode() { m_mode.store(network::CM_SERVER); }
	size_t ReceivedCount() const { return m_received_events.size(); }

protected:
	uint64_t GetCurrentTime() const override { return now; }
};

// A little-endian frame length.
std::string LengthPrefix(uint32_t n) {
	return std::string{ static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
						static_cast<char>(n >> 24) };
}

std::string FrameOf(const std::string& payload) {
	return LengthPrefix(static_cast<uint32_t>(payload.size())) + payload;
}

std::string MessageFrame(const std::string& text, types::Packet::packet_type_t type = types::Packet::PT_MESSAGE) {
	types::Packet packet(type);
	packet.str = text;
	return packet.Serialize().ToString();
}

// What reading the bytes as a packet throws.
std::string ReadError(const std::string& payload) {
	try {
		types::Buffer buffer(payload);
		types::Packet packet(types::Packet::PT_NONE);
		packet.Unserialize(buffer);
	}
	catch (const std::exception& e) {
		return e.what();
	}
	return "";
}

const std::string PING_BYTES("\x0E\x00\x00\x00\x02\x08\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x03", 18);
const std::string PONG_BYTES("\x0E\x00\x00\x00\x02\x08\x00\x00\x00\x04\x00\x00\x00\x00\x00\x00\x00\x04", 18);
const std::string CLOSE_BYTES("\x00\x00\x00\x00", 4);

std::vector<Event> Fetch(network::Network& net) {
	const auto id = net.MT_GetEvents();
	net.Iterate();
	return net.MT_GetResponse(id).events;
}

// The frame reader on a connection without a socket.
class FrameReaderTest : public ::testing::Test {
protected:
	void SetUp() override {
		connection.Open(network::NO_SOCKET, 7, "10.0.0.9", net.now);
		net.m_now = net.now;
	}
	bool Feed(const std::string& bytes) {
		EXPECT_LE(bytes.size(), connection.GetRoom());
		memcpy(connection.data_end, bytes.data(), bytes.size());
		return net.ProcessReceived(connection, bytes.size());
	}

	test::LogCapture log;
	FramedTCP net;
	network::connection_t connection;
};

TEST_F(FrameReaderTest, FramesInPiecesAndFramesTogether) {
	const std::string first = MessageFrame("hello");
	const std::string second = MessageFrame("world", types::Packet::PT_KICK);
	const std::string frame = FrameOf(first);

	EXPECT_TRUE(Feed(frame.substr(0, 3)));
	EXPECT_TRUE(Feed(frame.substr(3, 5)));
	EXPECT_TRUE(Fetch(net).empty());
	EXPECT_TRUE(Feed(frame.substr(8)));
	auto events = Fetch(net);
	ASSERT_EQ(events.size(), 1u);
	EXPECT_EQ(events[0].type, Event::ET_PACKET);
	EXPECT_EQ(events[0].cid, 7u);
	EXPECT_EQ(events[0].address, "10.0.0.9");
	EXPECT_EQ(events[0].data, first);
	EXPECT_EQ(connection.data_size, 0u);

	// Two frames and the start of a third in one receive: one frame per call,
	// the rest moves to the start of the other buffer.
	const std::string together = FrameOf(second) + FrameOf(first) + frame.substr(0, 2);
	EXPECT_TRUE(Feed(together));
	EXPECT_EQ(connection.data_start, connection.buffer2.get());
	EXPECT_EQ(connection.data_size, together.size() - FrameOf(second).size());
	EXPECT_TRUE(net.ProcessReceived(connection, 0));
	EXPECT_EQ(connection.data_start, connection.buffer1.get());
	EXPECT_TRUE(net.ProcessReceived(connection, 0));
	EXPECT_EQ(connection.data_size, 2u);
	EXPECT_EQ(connection.data_end, connection.data_start + 2);
	events = Fetch(net);
	ASSERT_EQ(events.size(), 2u);
	EXPECT_EQ(events[0].data, second);
	EXPECT_EQ(events[1].data, first);
}

TEST_F(FrameReaderTest, CloseNoticeEndsTheConnection) {
	EXPECT_FALSE(Feed(CLOSE_BYTES));
	EXPECT_TRUE(log.Contains(net.Prefix() + "Connection closed by remote host"));
	EXPECT_TRUE(Fetch(net).empty());
}

// A length that can never fit the buffer ends the connection at once,
// instead of waiting with a full buffer for the ping timeout.
TEST_F(FrameReaderTest, LengthsBeyondTheBufferCloseAtOnce) {
	for (const uint32_t n : { 65533u, 65536u, 1000000u, 4294967295u }) {
		SCOPED_TRACE(n);
		connection.Open(network::NO_SOCKET, 7, "10.0.0.9", net.now);
		EXPECT_FALSE(Feed(LengthPrefix(n)));
		EXPECT_TRUE(log.Contains(
			net.Prefix() + "Frame of " + std::to_string(n) + " bytes does not fit the receive buffer, closing connection"));
	}

	// The largest frame fills the buffer exactly and is read.
	connection.Open(network::NO_SOCKET, 7, "10.0.0.9", net.now);
	const std::string largest = MessageFrame(std::string(65532 - 14 - 6, 'z'));
	ASSERT_EQ(largest.size(), 65532u);
	EXPECT_TRUE(Feed(FrameOf(largest)));
	EXPECT_EQ(connection.data_size, 0u);
	const auto events = Fetch(net);
	ASSERT_EQ(events.size(), 1u);
	EXPECT_EQ(events[0].data, largest);
}

TEST_F(FrameReaderTest, UnreadablePayloadsQueueErrorsAndTheStreamGoesOn) {
	types::Buffer bad_type;
	bad_type.WriteInt(300);
	types::Buffer missing_text;
	missing_text.WriteInt(types::Packet::PT_MESSAGE);
	for (const std::string& payload : { std::string("\x07\x01", 2), bad_type.ToString(), missing_text.ToString(),
										std::string(100, '\xff') }) {
		const std::string expected = ReadError(payload);
		ASSERT_FALSE(expected.empty());
		EXPECT_TRUE(Feed(FrameOf(payload) + FrameOf(MessageFrame("next"))));
		EXPECT_TRUE(net.ProcessReceived(connection, 0));
		const auto events = Fetch(net);
		ASSERT_EQ(events.size(), 2u);
		EXPECT_EQ(events[0].type, Event::ET_ERROR);
		EXPECT_EQ(events[0].cid, 7u);
		EXPECT_EQ(events[0].data, expected);
		EXPECT_EQ(events[1].type, Event::ET_PACKET);
		EXPECT_EQ(events[1].data, MessageFrame("next"));
	}
}

TEST_F(FrameReaderTest, PingAndPongAreTheTransportsOwn) {
	EXPECT_EQ(FrameOf(types::Packet(types::Packet::PT_PING).Serialize().ToString()), PING_BYTES);
	connection.ping_sent = true;
	EXPECT_TRUE(Feed(PING_BYTES + PONG_BYTES));
	EXPECT_TRUE(connection.pong_needed);
	EXPECT_TRUE(connection.ping_sent);
	EXPECT_TRUE(net.ProcessReceived(connection, 0));
	EXPECT_FALSE(connection.ping_sent);
	EXPECT_TRUE(Fetch(net).empty());
}

TEST_F(FrameReaderTest, APingIsDueAfterMoreThanTwelveSilentSeconds) {
	connection.last_data_time = 1000;
	net.m_now = 1012;
	net.ProcessReceived(connection, 0);
	EXPECT_FALSE(connection.ping_needed);
	net.m_now = 1013;
	connection.ping_sent = true;
	net.ProcessReceived(connection, 0);
	EXPECT_FALSE(connection.ping_needed);
	connection.ping_sent = false;
	net.ProcessReceived(connection, 0);
	EXPECT_TRUE(connection.ping_needed);
	// Any bytes are a sign of life.
	Feed("\x01");
	EXPECT_FALSE(connection.ping_needed);
	EXPECT_EQ(connection.last_data_time, 1013u);
}

// Many peers together cannot grow the received queue past its bound while
// nobody fetches it: every connection then waits, and nothing is lost.
TEST(SimpleTCPQueueTest, AllConnectionsTogetherWaitPastTheTotalBound) {
	test::LogCapture log;
	FramedTCP net;
	const std::string frame = FrameOf(MessageFrame(std::string(1000, 'x')));
	const uint64_t weight = frame.size() - 4 + SimpleTCP::EVENT_OVERHEAD;
	// Room for five frames of all peers together.
	net.SetTotalQueueLimit(5 * weight);
	net.SetServerMode();
	int pairs[2][2];
	for (uint32_t i = 0; i < 2; i++) {
		ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pairs[i]), 0);
		net.AddClient(pairs[i][0], i + 1);
		std::string bytes;
		for (int f = 0; f < 10; f++) {
			bytes += frame;
		}
		ASSERT_EQ(write(pairs[i][1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
	}
	for (int i = 0; i < 20; i++) {
		net.Iterate();
	}
	// Both read in turn until the bound was reached: three frames of one
	// and two of the other.
	EXPECT_EQ(net.ReceivedCount(), 5u);

	// Each fetch lets five more through, until all twenty came.
	std::vector<Event> events = Fetch(net);
	for (int fetch = 0; fetch < 5 && events.size() < 20; fetch++) {
		for (int i = 0; i < 20; i++) {
			net.Iterate();
		}
		const auto more = Fetch(net);
		EXPECT_LE(more.size(), 5u);
		events.insert(events.end(), more.begin(), more.end());
	}
	ASSERT_EQ(events.size(), 20u);
	size_t first = 0;
	for (const auto& event : events) {
		EXPECT_EQ(event.type, Event::ET_PACKET);
		first += event.cid == 1;
	}
	EXPECT_EQ(first, 10u);

	// A client that closes with events still queued takes them away, and
	// they no longer count.
	ASSERT_EQ(write(pairs[0][1], frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
	net.Iterate();
	ASSERT_EQ(net.ReceivedCount(), 1u);
	const auto id = net.MT_DisconnectClient(1);
	net.Iterate();
	net.MT_GetResponse(id);
	// Only its disconnect event is left.
	EXPECT_EQ(net.ReceivedCount(), 1u);
	EXPECT_TRUE(log.Contains(net.Prefix() + "Invalidated 1 events for cid 1"));
	close(pairs[0][1]);
	close(pairs[1][1]);
}

TEST(SimpleTCPCidTest, CidsWrapPastZeroAndTheLastValue) {
	EXPECT_EQ(SimpleTCP::NextCid(1), 2u);
	EXPECT_EQ(SimpleTCP::NextCid(4294967293u), 4294967294u);
	EXPECT_EQ(SimpleTCP::NextCid(4294967294u), 1u);
	EXPECT_EQ(SimpleTCP::NextCid(4294967295u), 1u);
	EXPECT_EQ(SimpleTCP::NextCid(0), 1u);
}

TEST(SimpleTCPStartTest, StartingOpensNoSocket) {
	FramedTCP net;
	net.Start();
	for (int i = 0; i < 3; i++) {
		net.Iterate();
	}
	EXPECT_EQ(net.GetMode(), network::CM_NONE);
	EXPECT_FALSE(net.HasListener("0.0.0.0"));
	EXPECT_EQ(net.GetNamespace(), "Network::SimpleTCP::");
	net.Stop();
}

}  // namespace
