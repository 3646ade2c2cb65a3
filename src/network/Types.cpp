/*
 * Sets up a connection's receive buffers and send state on opening and drops them on closing; a
 * freed connection can be opened again.
 */
#include "network/Types.h"

namespace network {

void connection_t::Open(socket_t socket_, uint32_t cid_, const std::string& remote_address_, uint64_t now) {
	remote_address = remote_address_;
	socket = socket_;
	cid = cid_;
	if (!buffer1) {
		buffer1 = std::make_unique<uint8_t[]>(BUFFER_SIZE);
		buffer2 = std::make_unique<uint8_t[]>(BUFFER_SIZE);
	}
	data_start = buffer1.get();
	data_end = data_start;
	data_size = 0;
	last_data_time = now;
	ping_needed = false;
	ping_sent = false;
	pong_needed = false;
	out_pending.clear();
	out_offset = 0;
	queued_bytes = 0;
}

// queued_bytes stays as it is, since CloseClientConnection reads it after this call to correct the
// module's total.
void connection_t::Free() {
	buffer1.reset();
	buffer2.reset();
	data_start = nullptr;
	data_end = nullptr;
	data_size = 0;
	out_pending.clear();
	out_pending.shrink_to_fit();
	out_offset = 0;
	socket = NO_SOCKET;
}

}  // namespace network
