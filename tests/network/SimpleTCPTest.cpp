#include <gtest/gtest.h>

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
class TestTCP : public SimpleTCP {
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

protected:
	uint64_t GetCurrentTime() const override { return now; }
};

// A little-endian frame length.
std::string Length(uint32_t n) {
	return std::string{ static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
						static_cast<char>(n >> 24) };
}

std::string Frame(const std::string& payload) {
	return Length(static_cast<uint32_t>(payload.size())) + payload;
}

std::string Message(const std::string& text, types::Packet::packet_type_t type = types::Packet::PT_MESSAGE) {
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

const std::string PING_FRAME("\x0E\x00\x00\x00\x02\x08\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x03", 18);
const std::string PONG_FRAME("\x0E\x00\x00\x00\x02\x08\x00\x00\x00\x04\x00\x00\x00\x00\x00\x00\x00\x04", 18);
const std::string CLOSE_NOTICE("\x00\x00\x00\x00", 4);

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
	TestTCP net;
	network::connection_t connection;
};

TEST_F(FrameReaderTest, FramesInPiecesAndFramesTogether) {
	const std::string first = Message("hello");
	const std::string second = Message("world", types::Packet::PT_KICK);
	const std::string frame = Frame(first);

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
	const std::string together = Frame(second) + Frame(first) + frame.substr(0, 2);
	EXPECT_TRUE(Feed(together));
	EXPECT_EQ(connection.data_start, connection.buffer2.get());
	EXPECT_EQ(connection.data_size, together.size() - Frame(second).size());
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
	EXPECT_FALSE(Feed(CLOSE_NOTICE));
	EXPECT_TRUE(log.Contains(net.Prefix() + "Connection closed by remote host"));
	EXPECT_TRUE(Fetch(net).empty());
}

// A length that can never fit the buffer ends the connection at once,
// instead of waiting with a full buffer for the ping timeout.
TEST_F(FrameReaderTest, LengthsBeyondTheBufferCloseAtOnce) {
	for (const uint32_t n : { 65533u, 65536u, 1000000u, 4294967295u }) {
		SCOPED_TRACE(n);
		connection.Open(network::NO_SOCKET, 7, "10.0.0.9", net.now);
		EXPECT_FALSE(Feed(Length(n)));
		EXPECT_TRUE(log.Contains(
			net.Prefix() + "Frame of " + std::to_string(n) + " bytes does not fit the receive buffer, closing connection"));
	}

	// The largest frame fills the buffer exactly and is read.
	connection.Open(network::NO_SOCKET, 7, "10.0.0.9", net.now);
	const std::string largest = Message(std::string(65532 - 14 - 6, 'z'));
	ASSERT_EQ(largest.size(), 65532u);
	EXPECT_TRUE(Feed(Frame(largest)));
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
		EXPECT_TRUE(Feed(Frame(payload) + Frame(Message("next"))));
		EXPECT_TRUE(net.ProcessReceived(connection, 0));
		const auto events = Fetch(net);
		ASSERT_EQ(events.size(), 2u);
		EXPECT_EQ(events[0].type, Event::ET_ERROR);
		EXPECT_EQ(events[0].cid, 7u);
		EXPECT_EQ(events[0].data, expected);
		EXPECT_EQ(events[1].type, Event::ET_PACKET);
		EXPECT_EQ(events[1].data, Message("next"));
	}
}

TEST_F(FrameReaderTest, PingAndPongAreTheTransportsOwn) {
	EXPECT_EQ(Frame(types::Packet(types::Packet::PT_PING).Serialize().ToString()), PING_FRAME);
	connection.ping_sent = true;
	EXPECT_TRUE(Feed(PING_FRAME + PONG_FRAME));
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

TEST(SimpleTCPCidTest, CidsWrapPastZeroAndTheLastValue) {
	EXPECT_EQ(SimpleTCP::NextCid(1), 2u);
	EXPECT_EQ(SimpleTCP::NextCid(4294967293u), 4294967294u);
	EXPECT_EQ(SimpleTCP::NextCid(4294967294u), 1u);
	EXPECT_EQ(SimpleTCP::NextCid(4294967295u), 1u);
	EXPECT_EQ(SimpleTCP::NextCid(0), 1u);
}

TEST(SimpleTCPStartTest, StartingOpensNoSocket) {
	TestTCP net;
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
