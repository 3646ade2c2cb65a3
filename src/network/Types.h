#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "network/Event.h"

namespace network {

// A socket handle of the platform layer; NO_SOCKET when there is none (a
// real handle can be 0 on some systems).
typedef int64_t socket_t;
constexpr socket_t NO_SOCKET = -1;

enum op_t : uint32_t {
	OP_NONE = 1,
	OP_CONNECT = 2,
	OP_DISCONNECT = 3,
	OP_DISCONNECT_CLIENT = 4,
	OP_GET_EVENTS = 5,
	OP_SEND_EVENT = 6,
};

enum connection_mode_t : uint32_t {
	CM_NONE = 0,
	CM_SERVER = 1,
	CM_CLIENT = 2,
};

// Not the game module's order: here 2 is an error and 3 a cancellation.
enum result_t : uint32_t {
	R_NONE = 0,
	R_SUCCESS = 1,
	R_ERROR = 2,
	R_CANCELED = 3,
};

struct MT_Request {
	op_t op = OP_NONE;
	connection_mode_t mode = CM_NONE;
	// OP_CONNECT in client mode: the host name or address to resolve.
	std::string address;
	// OP_DISCONNECT_CLIENT.
	uint32_t cid = 0;
	// OP_SEND_EVENT.
	Event event;
};

// A value-initialised response (R_NONE) means "no answer yet".
struct MT_Response {
	result_t result = R_NONE;
	std::string message;
	// OP_GET_EVENTS: every event received since the previous such request.
	std::vector<Event> events;
};

struct listener_t {
	std::string address;
	socket_t socket = NO_SOCKET;
};

// One open connection with its two receive buffers, which take turns: the
// bytes left behind a handled frame move to the start of the other one, so
// receiving needs no allocation per frame.
struct connection_t {
	static constexpr uint64_t BUFFER_SIZE = 65536;

	std::string remote_address;
	socket_t socket = NO_SOCKET;
	uint32_t cid = 0;
	std::unique_ptr<uint8_t[]> buffer1;
	std::unique_ptr<uint8_t[]> buffer2;
	uint8_t* data_start = nullptr;
	uint8_t* data_end = nullptr;
	uint64_t data_size = 0;
	// Seconds on the transport's clock when bytes last came.
	uint64_t last_data_time = 0;
	bool ping_needed = false;
	bool ping_sent = false;
	bool pong_needed = false;
	// The rest of frames that the socket took only in part: it goes out
	// before anything else, so frames reach the peer whole and in order.
	std::string out_pending;
	size_t out_offset = 0;
	// Bytes of this connection's events in the received queue, so a peer
	// cannot grow the queue without bound while nobody fetches it.
	uint64_t queued_bytes = 0;

	// Allocates the buffers and resets the state of a connection that opens.
	void Open(socket_t socket_, uint32_t cid_, const std::string& remote_address_, uint64_t now);
	// Frees the buffers; the connection holds no socket afterwards.
	void Free();
	bool IsOpen() const { return socket != NO_SOCKET; }
	// Room for received bytes behind data_end.
	uint64_t GetRoom() const { return BUFFER_SIZE - data_size; }
	uint64_t GetPendingOutput() const { return out_pending.size() - out_offset; }
};

}  // namespace network
