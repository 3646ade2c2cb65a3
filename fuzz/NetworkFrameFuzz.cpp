// Feeds arbitrary bytes, as a peer would send them, to the transport's frame
// reader, in receives of a size the first byte picks. The reader must keep its
// buffers consistent, never keep a frame waiting that cannot fit, hand on
// only packets that read, and keep ping and pong to itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "network/simpletcp/SimpleTCP.h"
#include "types/Buffer.h"
#include "types/Packet.h"
#include "Check.h"

namespace {

using fuzz::Check;

uint32_t LeadingLength(const network::connection_t& c) {
	const uint8_t* p = c.data_start;
	return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
		(static_cast<uint32_t>(p[3]) << 24);
}

void CheckConsistent(const network::connection_t& c) {
	Check(c.data_size <= network::connection_t::BUFFER_SIZE);
	Check(c.data_start == c.buffer1.get() || c.data_start == c.buffer2.get());
	Check(c.data_end == c.data_start + c.data_size);
}

bool HasWholeFrame(const network::connection_t& c) {
	return c.data_size >= 4 && c.data_size >= 4 + static_cast<uint64_t>(LeadingLength(c));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	if (size == 0) {
		return 0;
	}
	const size_t step = data[0] == 0 ? size : data[0];
	data++;
	size--;

	network::simpletcp::SimpleTCP net;
	network::connection_t connection;
	connection.Open(network::NO_SOCKET, 5, "peer", 0);
	size_t frames = 0;
	bool open = true;
	while (open && size > 0) {
		const size_t n = std::min<size_t>(std::min<size_t>(step, size), connection.GetRoom());
		memcpy(connection.data_end, data, n);
		data += n;
		size -= n;
		uint64_t received = n;
		// Every whole frame is handled, one per call.
		do {
			const uint64_t before = connection.data_size + received;
			open = net.ProcessReceived(connection, received);
			received = 0;
			CheckConsistent(connection);
			if (!open) {
				break;
			}
			if (connection.data_size < before) {
				frames++;
			}
			else {
				// Nothing was handled: what waits is a frame that can still come.
				Check(connection.data_size < 4 ||
					  LeadingLength(connection) <= network::simpletcp::SimpleTCP::MAX_PAYLOAD);
			}
		} while (HasWholeFrame(connection));
		// A buffer that stays full would never move again.
		Check(!open || connection.GetRoom() > 0);
	}

	const auto id = net.MT_GetEvents();
	net.Iterate();
	const auto events = net.MT_GetResponse(id).events;
	Check(events.size() <= frames);
	for (const auto& event : events) {
		Check(event.cid == 5 && event.address == "peer");
		if (event.type == network::Event::ET_PACKET) {
			types::Buffer buffer(event.data);
			types::Packet packet(types::Packet::PT_NONE);
			packet.Unserialize(buffer);
			Check(packet.type != types::Packet::PT_PING && packet.type != types::Packet::PT_PONG);
		}
		else {
			Check(event.type == network::Event::ET_ERROR && !event.data.empty());
		}
	}
	return 0;
}
