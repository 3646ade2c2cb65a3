#pragma once

#include <cstdint>
#include <string>

#include "common/Class.h"

namespace network {

// One thing that happened on the network, or one thing to do there: the
// transport queues received events for the connection to fetch, and the
// connection hands outgoing ones (packets, disconnects) to the module.
class Event : public common::Class {
	TORVIN_CLASS(common::Class, "Event")

public:
	enum event_type_t : uint32_t {
		ET_NONE = 0,
		ET_ERROR = 1,
		ET_LISTEN = 2,
		ET_CLIENT_CONNECT = 3,
		ET_DISCONNECT = 4,
		ET_CLIENT_DISCONNECT = 5,
		ET_PACKET = 6,
	};

	// On a server the client's id (1 and up); 0 on a client and for events
	// that concern no client.
	uint32_t cid = 0;
	event_type_t type = ET_NONE;
	// The peer's address as text, for events that come from a connection.
	std::string address;
	// ET_PACKET: the bytes of one serialised packet; ET_ERROR: the error text.
	std::string data;
};

}  // namespace network
