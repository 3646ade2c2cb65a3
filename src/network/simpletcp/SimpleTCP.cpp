/*
 * Carries packets over non-blocking TCP sockets as frames: a four-byte length, then the payload,
 * with a zero length as the close notice. Each iteration lets Network handle requests and outgoing
 * events, then accepts clients, flushes and pings connections, and takes at most one frame from
 * each. Functions that return false only report that a connection is finished; their caller closes
 * it and removes it from the tables. Received packets pass through QueueReceived, whose byte
 * counts decide when reading pauses.
 */
#include "network/simpletcp/SimpleTCP.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <vector>

#include "platform/NetworkImpl.h"
#include "platform/Time.h"
#include "types/Buffer.h"
#include "types/Packet.h"

namespace network {
namespace simpletcp {

namespace {

// The transport's own packets, written once.
const std::string& PingPayload() {
	static const std::string payload = types::Packet(types::Packet::PT_PING).Serialize().ToString();
	return payload;
}

const std::string& PongPayload() {
	static const std::string payload = types::Packet(types::Packet::PT_PONG).Serialize().ToString();
	return payload;
}

MT_Response Success() {
	MT_Response response;
	response.result = R_SUCCESS;
	return response;
}

MT_Response Error(const std::string& message) {
	MT_Response response;
	response.result = R_ERROR;
	response.message = message;
	return response;
}

// Lowest byte first whatever the machine's own order: 300 is written as 44, 1, 0, 0.
void WriteLength(uint8_t* out, uint32_t n) {
	out[0] = static_cast<uint8_t>(n);
	out[1] = static_cast<uint8_t>(n >> 8);
	out[2] = static_cast<uint8_t>(n >> 16);
	out[3] = static_cast<uint8_t>(n >> 24);
}

// Each byte is widened before its shift; as a plain int, a top byte of 128 or more would be
// shifted into the sign bit.
uint32_t ReadLength(const uint8_t* in) {
	return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
		(static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
}

}  // namespace

// Runs before Network's destructor, which releases m_impl, so the socket layer is still there to
// close with.
SimpleTCP::~SimpleTCP() {
	// Only when the module was never stopped (it was not run by a thread):
	// no socket may outlive it.
	for (auto& it : m_connections) {
		m_impl->Close(it.first);
	}
	for (auto& it : m_listeners) {
		m_impl->Close(it.first);
	}
	if (m_client_connection.IsOpen()) {
		m_impl->Close(m_client_connection.socket);
	}
}

void SimpleTCP::Start() {
	m_impl->Start();
}

// Connections close first, because sending their notices and closing them still needs the socket
// layer that is stopped last.
void SimpleTCP::Stop() {
	switch (m_mode.load()) {
		case CM_SERVER:
			ListenStop();
			break;
		case CM_CLIENT:
			Disconnect();
			break;
		default:
			break;
	}
	m_impl->Stop();
}

void SimpleTCP::Iterate() {
	Network::Iterate();
	// Read after the requests, since a client connect may sleep through many retries in there and
	// an older time would lag behind the new connection's last_data_time.
	m_now = GetCurrentTime();

	if (!m_listeners.empty()) {
		AcceptClients();
	}

	for (auto it = m_connections.begin(); it != m_connections.end();) {
		// A failed flush skips the keep-alive. The entry is erased only after closing, which still
		// reads the socket, cid and address from it.
		if (!FlushPending(it->second) || !KeepAlive(it->second)) {
			CloseClientConnection(it->second);
			it = m_connections.erase(it);
		}
		else {
			++it;
		}
	}

	if (m_client_connection.IsOpen()) {
		if (!FlushPending(m_client_connection) || !KeepAlive(m_client_connection) ||
			!ReadFromConnection(m_client_connection)) {
			// This connection is a member and not a table entry, so it is freed in place. The mode
			// stays CM_CLIENT until a request changes it.
			CloseClientModeConnection();
		}
	}

	// Reading comes after the keep-alive pass, so a ping or pong that it finds necessary goes out
	// in the next iteration at the earliest.
	for (auto it = m_connections.begin(); it != m_connections.end();) {
		if (!ReadFromConnection(it->second)) {
			CloseClientConnection(it->second);
			it = m_connections.erase(it);
		}
		else {
			++it;
		}
	}
	// Network::Iterate has published already, but before the flushes and closes above; this second
	// call brings the pending amounts up to date.
	PublishUnsent();
}

// Skips 0, which stands for the host: 4294967293 is followed by 4294967294, and that by 1.
uint32_t SimpleTCP::NextCid(uint32_t cid) {
	return cid >= 4294967294u ? 1 : cid + 1;
}

// Fractions are cut off, so 2999999999 ns gives 2. When two such times differ by more than N, more
// than N real seconds have passed.
uint64_t SimpleTCP::GetCurrentTime() const {
	return platform::MonotonicNs() / 1000000000ull;
}

MT_Response SimpleTCP::ListenStart() {
	Log(std::string("Starting server on port ") + PORT);
	std::vector<Impl::address_t> addresses;
	std::string error;
	if (!m_impl->Resolve(nullptr, PORT, addresses, error)) {
		return Error("Failed to getaddrinfo: " + error);
	}
	// One working address is enough: an address that cannot be opened, bound or listened on is
	// logged and skipped, and only an empty listener table fails the start.
	for (const auto& address : addresses) {
		if (address.family == Impl::FA_OTHER) {
			continue;
		}
		const std::string text = m_impl->GetAddressText(address);
		Log("Opening listening socket on " + text);
		const socket_t socket = m_impl->CreateSocket(address);
		if (m_impl->IsInvalidSocket(socket)) {
			Log("Failed to creating listening socket on " + text);
			continue;
		}
		m_impl->SetNonBlocking(socket);
		m_impl->SetListenOptions(socket, address);
		if (!m_impl->Bind(socket, address)) {
			Log("Failed to bind to listening socket on " + text);
			CloseSocket(socket, 0, true, false);
			continue;
		}
		if (!m_impl->Listen(socket, BACKLOG)) {
			Log("Failed to listen on " + text);
			CloseSocket(socket, 0, true, false);
			continue;
		}
		m_listeners[socket] = listener_t{ text, socket };
	}
	if (m_listeners.empty()) {
		return Error(std::string("Failed to listen on port ") + PORT);
	}
	Event event;
	event.type = Event::ET_LISTEN;
	AddEvent(event);
	Log("Server started");
	return Success();
}

MT_Response SimpleTCP::ListenStop() {
	Log("Closing all connection(s)");
	// CloseClientConnection leaves m_connections alone, which keeps this loop's iterator valid;
	// the table is cleared afterwards. m_next_cid is not reset, so a server started later goes on
	// counting.
	for (auto& it : m_connections) {
		CloseClientConnection(it.second);
	}
	m_connections.clear();
	Log("Closing listening socket(s)");
	for (const auto& it : m_listeners) {
		// Nothing is connected to a listener: it gets no close notice.
		CloseSocket(it.first, 0, false, false);
	}
	m_listeners.clear();
	Log("Server stopped");
	return Success();
}

// Runs on the module's thread and holds it until the connect succeeds, fails or is cancelled. Just
// the first resolved address is tried.
MT_Response SimpleTCP::Connect(const std::string& address, const std::atomic<bool>& canceled) {
	Log("Connecting to " + address + " port " + PORT);
	std::vector<Impl::address_t> addresses;
	std::string error;
	if (!m_impl->Resolve(address.c_str(), PORT, addresses, error)) {
		return Error("Failed to getaddrinfo: " + error);
	}
	if (addresses.empty()) {
		return Error("No addresses found");
	}
	const Impl::address_t& target = addresses.front();
	const socket_t socket = m_impl->CreateSocket(target);
	if (m_impl->IsInvalidSocket(socket)) {
		return Error("Socket failed with error: " + m_impl->GetErrorText(m_impl->GetLastError()));
	}
	m_impl->SetNonBlocking(socket);
	int retries = 0;
	// A non-blocking connect usually cannot finish at once. The same call is repeated after a
	// pause until it succeeds or the error says that the socket is already connected, which counts
	// as success too.
	while (!m_impl->Connect(socket, target)) {
		// Fetched at once, before another system call can replace the error.
		const int code = m_impl->GetLastError();
		// Tested before the error code, so a cancellation wins even over a connect that has just
		// completed.
		if (canceled.load()) {
			CloseSocket(socket, 0, true, false);
			MT_Response response;
			response.result = R_CANCELED;
			return response;
		}
		if (m_impl->IsAlreadyConnected(code)) {
			break;
		}
		// Any other error, or running out of retries, falls through to the failure below.
		if (m_impl->IsWouldBlock(code) && retries < CONNECT_RETRIES) {
			retries++;
			platform::SleepNs(CONNECT_PAUSE_NS);
			continue;
		}
		CloseSocket(socket, 0, true, false);
		return Error("Connection failed: " + m_impl->GetErrorText(code));
	}
	if (target.family == Impl::FA_OTHER) {
		CloseSocket(socket, 0, true);
		return Error("Unsupported IP type: " + address);
	}
	// Cid 0 marks the host. The clock is read anew because m_now is from the previous iteration,
	// before the retries.
	m_client_connection.Open(socket, 0, m_impl->GetAddressText(target), GetCurrentTime());
	Log("Connection successful");
	return Success();
}

MT_Response SimpleTCP::Disconnect() {
	if (m_client_connection.IsOpen()) {
		// Closed silently: the disconnect was asked for on this side, so no event reports it.
		CloseConnectionSocket(m_client_connection, true);
		m_client_connection.Free();
	}
	return Success();
}

MT_Response SimpleTCP::DisconnectClient(uint32_t cid) {
	if (m_mode.load() != CM_SERVER) {
		Log("WARNING: DisconnectClient() on non-server");
		return Success();
	}
	// An unknown cid gives NO_SOCKET, which is never a key of the table, so asking twice for the
	// same client does no harm.
	const auto it = m_connections.find(GetSocketForCid(cid));
	if (it != m_connections.end()) {
		CloseClientConnection(it->second);
		m_connections.erase(it);
	}
	return Success();
}

void SimpleTCP::ProcessEvents() {
	std::vector<Event> events;
	// Works on its own copy, so the member queue is already empty while the events are handled in
	// the order they were added.
	events.swap(m_outgoing_events);
	for (const auto& event : events) {
		switch (event.type) {
			case Event::ET_CLIENT_DISCONNECT:
				Log("Disconnect client event ( cid = " + std::to_string(event.cid) + " )");
				DisconnectClient(event.cid);
				break;
			case Event::ET_PACKET:
				if (event.cid != 0) {
					if (m_mode.load() != CM_SERVER) {
						Log("WARNING: got non-zero cid in packet while not being server, ignoring");
						break;
					}
					// Looked up again for each packet: if an earlier write failed, the client is
					// gone from the tables and its remaining packets are dropped here.
					const auto it = m_connections.find(GetSocketForCid(event.cid));
					if (it != m_connections.end() && !WriteFrame(it->second, event.data)) {
						CloseClientConnection(it->second);
						m_connections.erase(it);
					}
				}
				else if (m_client_connection.IsOpen() && !WriteFrame(m_client_connection, event.data)) {
					CloseClientModeConnection();
				}
				break;
			case Event::ET_DISCONNECT:
				Log("Disconnect event");
				switch (m_mode.load()) {
					case CM_SERVER:
						ListenStop();
						break;
					case CM_CLIENT:
						Disconnect();
						break;
					case CM_NONE:
						break;
					default:
						throw std::runtime_error("invalid mode on disconnect");
				}
				break;
			default:
				break;
		}
	}
}

void SimpleTCP::AcceptClients() {
	for (const auto& it : m_listeners) {
		std::string remote_address;
		// Takes one client per listener and iteration; further ones wait in the system's queue.
		const socket_t socket = m_impl->Accept(it.first, remote_address);
		if (socket == NO_SOCKET) {
			continue;
		}
		Log("Accepting connection " + std::to_string(socket));
		m_impl->SetNonBlocking(socket);
		// After a wrap a long-lived client may still hold a low cid.
		uint32_t cid = m_next_cid;
		// With m_next_cid at 5 and cids 5 and 6 still in use, the client gets 7 and the next
		// search starts at 8.
		while (m_cid_to_socket.count(cid)) {
			cid = NextCid(cid);
		}
		m_next_cid = NextCid(cid);
		connection_t& connection = m_connections[socket];
		connection.Open(socket, cid, remote_address, m_now);
		m_cid_to_socket[cid] = socket;
		Log("Accepted connection from " + remote_address + " (cid " + std::to_string(cid) + ")");
		Event event;
		event.type = Event::ET_CLIENT_CONNECT;
		event.cid = cid;
		event.address = remote_address;
		// Counted as this connection's own event, so it is weighed and can be dropped with the
		// rest if the client leaves before anyone fetches it.
		QueueReceived(connection, event);
	}
}

bool SimpleTCP::ReadFromConnection(connection_t& connection) {
	if (connection.queued_bytes >= MAX_QUEUED_BYTES || m_queued_bytes >= m_max_total_queued) {
		// Nobody fetches the received events: leave the bytes with the
		// system, which slows the peer down. The silence is ours, not the
		// peer's.
		connection.last_data_time = m_now;
		return true;
	}
	const int64_t result = m_impl->Receive(connection.socket, connection.data_end, connection.GetRoom());
	uint64_t received = 0;
	if (result < 0) {
		// Having no bytes ready is the normal case on a non-blocking socket; other errors end the
		// connection.
		const int code = m_impl->GetLastError();
		if (!m_impl->IsWouldBlock(code)) {
			Log("Connection failed (result=" + std::to_string(result) + " code=" + m_impl->GetErrorText(code) + ")");
			return false;
		}
	}
	else {
		received = static_cast<uint64_t>(result);
	}
	// Called with 0 bytes too: a complete frame may still be buffered from an earlier read, and
	// the silence has to be measured.
	return ProcessReceived(connection, received);
}

// Handles at most one frame per call and leaves the rest buffered for the next iteration. False
// means that the stream is over or unusable.
bool SimpleTCP::ProcessReceived(connection_t& connection, uint64_t received) {
	if (received > 0) {
		connection.data_end += received;
		connection.data_size += received;
		connection.last_data_time = m_now;
		// Bytes of any kind prove the peer alive, so a ping that was due is no longer needed.
		connection.ping_needed = false;
		connection.pong_needed = false;
	}
	else if (m_now > connection.last_data_time && m_now - connection.last_data_time > PING_AFTER_S &&
			 !connection.ping_sent) {
		connection.ping_needed = true;
	}

	if (connection.data_size < 4) {
		return true;
	}
	const uint32_t n = ReadLength(connection.data_start);
	if (n > MAX_PAYLOAD) {
		// Such a frame can never be read whole: the stream cannot go on.
		Log("Frame of " + std::to_string(n) + " bytes does not fit the receive buffer, closing connection");
		return false;
	}
	// The header counts too: with a length of 10 the frame takes 14 bytes, and with 9 buffered it
	// waits for more.
	if (connection.data_size < 4 + static_cast<uint64_t>(n)) {
		return true;
	}
	// The close notice that CloseSocket sends.
	if (n == 0) {
		Log("Connection closed by remote host");
		return false;
	}

	std::string payload(reinterpret_cast<const char*>(connection.data_start + 4), n);
	Event event;
	event.cid = connection.cid;
	event.address = connection.remote_address;
	// A payload that cannot be parsed is reported as ET_ERROR, but the connection goes on: the
	// length is known, so the frame is skipped below like a good one.
	try {
		types::Buffer buffer(payload);
		types::Packet packet(types::Packet::PT_NONE);
		packet.Unserialize(buffer);
		if (packet.type == types::Packet::PT_PING) {
			connection.pong_needed = true;
		}
		else if (packet.type == types::Packet::PT_PONG) {
			connection.ping_sent = false;
		}
		else {
			event.type = Event::ET_PACKET;
			event.data = std::move(payload);
			QueueReceived(connection, event);
		}
	}
	catch (const std::exception& e) {
		event.type = Event::ET_ERROR;
		event.data = e.what();
		QueueReceived(connection, event);
	}

	const uint64_t frame = 4 + static_cast<uint64_t>(n);
	connection.data_size -= frame;
	if (connection.data_size > 0) {
		uint8_t* other =
			connection.data_start == connection.buffer1.get() ? connection.buffer2.get() : connection.buffer1.get();
		// With 30 bytes buffered and a payload of 10, the frame is 14 and the other 16 move. Data
		// thus starts at the beginning of a buffer again, which GetRoom relies on, and source and
		// target never overlap.
		memcpy(other, connection.data_start + frame, connection.data_size);
		connection.data_start = other;
	}
	connection.data_end = connection.data_start + connection.data_size;
	return true;
}

bool SimpleTCP::KeepAlive(connection_t& connection) {
	// The first comparison keeps the unsigned difference from wrapping. The limit runs from the
	// last received bytes, not from the ping.
	if (m_now > connection.last_data_time && m_now - connection.last_data_time > TIMEOUT_AFTER_S) {
		Log("Ping timeout on " + std::to_string(connection.socket) + " (cid " + std::to_string(connection.cid) +
			")");
		return false;
	}
	if (connection.ping_needed && !connection.ping_sent) {
		// ping_needed may stay set; ping_sent alone prevents a second ping until a pong arrives.
		connection.ping_sent = true;
		return WriteFrame(connection, PingPayload());
	}
	if (connection.pong_needed) {
		connection.pong_needed = false;
		return WriteFrame(connection, PongPayload());
	}
	return true;
}

// True means that the frame was sent or kept for later, so the caller need not repeat it. After
// false the connection must be closed, as part of the frame may already be out.
bool SimpleTCP::WriteFrame(connection_t& connection, const std::string& payload) {
	const uint64_t n = payload.size();
	if (n > MAX_PAYLOAD) {
		// The peer could never read it whole; it would only stall the stream.
		Log("Packet of " + std::to_string(n) + " bytes does not fit a frame, closing connection");
		return false;
	}
	uint8_t header[4];
	WriteLength(header, static_cast<uint32_t>(n));
	const char* head = reinterpret_cast<const char*>(header);
	if (connection.GetPendingOutput() > 0) {
		// Behind the rest of an earlier frame.
		return KeepPending(connection, head, 4) && KeepPending(connection, payload.data(), n) &&
			FlushPending(connection);
	}

	int64_t sent = m_impl->Send(connection.socket, header, 4);
	if (sent < 0) {
		const int code = m_impl->GetLastError();
		if (!m_impl->IsWouldBlock(code)) {
			Log("Error writing size to socket (errno=" + m_impl->GetErrorText(code) +
				" size=" + std::to_string(sent) + " reqsize=" + std::to_string(n) + ")");
			return false;
		}
		// The socket took nothing; the frame is kept whole below.
		sent = 0;
	}
	// A frame the socket took nothing of waits too, instead of being dropped:
	// a lost packet would leave the two sides' games apart.
	if (sent < 4) {
		// If 1 byte of the header went out, the other 3 are kept, followed by the entire payload.
		return KeepPending(connection, head + sent, 4 - sent) && KeepPending(connection, payload.data(), n);
	}

	sent = m_impl->Send(connection.socket, payload.data(), n);
	if (sent < 0) {
		const int code = m_impl->GetLastError();
		if (!m_impl->IsWouldBlock(code)) {
			Log("Error writing data to socket");
			return false;
		}
		sent = 0;
	}
	if (static_cast<uint64_t>(sent) < n) {
		// With 60 of 100 bytes taken, the last 40 wait and go out before any later frame.
		return KeepPending(connection, payload.data() + sent, n - sent);
	}
	return true;
}

bool SimpleTCP::KeepPending(connection_t& connection, const char* data, size_t size) {
	// Bounds the memory that a peer which does not read can hold.
	if (connection.GetPendingOutput() + size > MAX_PENDING_OUTPUT) {
		Log("Peer reads nothing, " + std::to_string(connection.GetPendingOutput()) +
			" bytes wait to be sent, closing connection");
		return false;
	}
	// The sent part is cut off only once it makes up half of the string: at 60 of 100 the
	// remaining 40 move, at 40 of 100 nothing does. An erase therefore never moves more bytes than
	// it removes.
	if (connection.out_offset > 0 && connection.out_offset * 2 >= connection.out_pending.size()) {
		connection.out_pending.erase(0, connection.out_offset);
		connection.out_offset = 0;
	}
	connection.out_pending.append(data, size);
	return true;
}

// Returns true also when the socket is full and bytes remain; callers that need an empty buffer
// check GetPendingOutput themselves.
bool SimpleTCP::FlushPending(connection_t& connection) {
	while (connection.GetPendingOutput() > 0) {
		const int64_t sent = m_impl->Send(
			connection.socket, connection.out_pending.data() + connection.out_offset, connection.GetPendingOutput());
		if (sent < 0) {
			const int code = m_impl->GetLastError();
			if (m_impl->IsWouldBlock(code)) {
				return true;
			}
			Log("Error writing data to socket");
			return false;
		}
		// Trying again at once would only spin, so the rest waits for the next flush.
		if (sent == 0) {
			return true;
		}
		connection.out_offset += static_cast<size_t>(sent);
	}
	connection.out_pending.clear();
	connection.out_offset = 0;
	return true;
}

void SimpleTCP::CloseSocket(socket_t socket, uint32_t cid, bool silent, bool notify) {
	Log("Closing socket " + std::to_string(socket));
	if (notify) {
		static const uint8_t notice[4] = { 0, 0, 0, 0 };
		// The result is ignored, since the socket closes either way.
		m_impl->Send(socket, notice, sizeof(notice));
	}
	m_impl->Close(socket);
	if (!silent) {
		Event event;
		// A cid names a lost client on a server; 0 means that the link to the host is gone.
		if (cid != 0) {
			event.type = Event::ET_CLIENT_DISCONNECT;
			event.cid = cid;
		}
		else {
			event.type = Event::ET_DISCONNECT;
		}
		AddEvent(event);
	}
}

void SimpleTCP::CloseConnectionSocket(connection_t& connection, bool silent) {
	// The close notice may only follow whole frames.
	FlushPending(connection);
	// A failed or partial flush leaves output pending, and then no notice is sent: the peer would
	// take its zeros for the rest of the frame.
	CloseSocket(connection.socket, connection.cid, silent, connection.GetPendingOutput() == 0);
}

// The caller must still remove the entry from m_connections; only the cid's entry is erased here.
void SimpleTCP::CloseClientConnection(connection_t& connection) {
	const uint32_t cid = connection.cid;
	Log("Closing connection to " + connection.remote_address + " ( cid " + std::to_string(cid) + " )");
	// Comes before InvalidateEvents, which keeps the first ET_CLIENT_DISCONNECT of this cid and so
	// needs the one queued by the close to be there.
	CloseConnectionSocket(connection);
	connection.Free();
	// Without events of its own waiting there is nothing to drop, and a
	// queue full of other peers' events need not be walked for it.
	if (connection.queued_bytes > 0) {
		// With 500 bytes in total and 200 of them from this client, 300 remain.
		m_queued_bytes -= std::min(m_queued_bytes, connection.queued_bytes);
		connection.queued_bytes = 0;
		InvalidateEvents(cid);
	}
	m_cid_to_socket.erase(cid);
}

// Packets received before the loss stay in the queue and can still be fetched.
void SimpleTCP::CloseClientModeConnection() {
	CloseConnectionSocket(m_client_connection);
	m_client_connection.Free();
}

socket_t SimpleTCP::GetSocketForCid(uint32_t cid) const {
	const auto it = m_cid_to_socket.find(cid);
	return it == m_cid_to_socket.end() ? NO_SOCKET : it->second;
}

void SimpleTCP::QueueReceived(connection_t& connection, Event& event) {
	// Measured before the move empties the event. One without data, such as ET_CLIENT_CONNECT,
	// weighs EVENT_OVERHEAD alone.
	const uint64_t size = event.data.size() + EVENT_OVERHEAD;
	connection.queued_bytes += size;
	m_queued_bytes += size;
	AddEvent(std::move(event));
}

}  // namespace simpletcp
}  // namespace network
