/*
 * Turns calls from other threads into numbered requests and carries them out on the module's
 * thread. The MT_ functions fill a request; ProcessRequest later executes it, changing the mode,
 * queueing outgoing events or handing over the received ones. The transport does the socket work
 * behind ListenStart, Connect and ProcessEvents. Packet bytes are counted per cid from the asking
 * until the socket has taken them, under m_unsent_mutex because other threads read the sum; the
 * two event queues have no lock and belong to the module's thread.
 */
#include "network/Network.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <stdexcept>

#include "platform/NetworkImpl.h"
#include "types/Packet.h"

namespace network {

Network::Network()
	: m_impl(std::make_unique<Impl>()) {}

// The queues go first, then the socket layer; closing sockets is Stop's work.
Network::~Network() {
	m_received_events.clear();
	m_outgoing_events.clear();
	m_impl.reset();
}

Network::mt_id_t Network::MT_Noop() {
	MT_Request request;
	request.op = OP_NONE;
	return MT_CreateRequest(request);
}

Network::mt_id_t Network::MT_Connect(connection_mode_t mode, const std::string& address) {
	MT_Request request;
	request.op = OP_CONNECT;
	request.mode = mode;
	request.address = address;
	return MT_CreateRequest(request);
}

Network::mt_id_t Network::MT_Disconnect() {
	MT_Request request;
	request.op = OP_DISCONNECT;
	return MT_CreateRequest(request);
}

Network::mt_id_t Network::MT_DisconnectClient(uint32_t cid) {
	MT_Request request;
	request.op = OP_DISCONNECT_CLIENT;
	request.cid = cid;
	return MT_CreateRequest(request);
}

Network::mt_id_t Network::MT_GetEvents() {
	MT_Request request;
	request.op = OP_GET_EVENTS;
	return MT_CreateRequest(request);
}

Network::mt_id_t Network::MT_SendEvent(const Event& event) {
	return SendEvent(event, false);
}

Network::mt_id_t Network::MT_SendPacket(const types::Packet& packet, uint32_t cid) {
	// Without a connection the packet is neither kept nor counted; a no-op request still gives the
	// caller an id to return, listed as one whose answer nobody reads.
	if (m_mode.load() == CM_NONE) {
		const mt_id_t id = MT_Noop();
		std::lock_guard guard(m_forget_mutex);
		m_forget.insert(id);
		return id;
	}
	Event event;
	event.type = Event::ET_PACKET;
	event.cid = cid;
	event.data = packet.Serialize().ToString();
	return SendEvent(event, true);
}

Network::mt_id_t Network::SendEvent(const Event& event, bool forget) {
	if (event.type == Event::ET_PACKET) {
		// Counted before the request exists, so that the module cannot hand
		// it on before it counts.
		std::lock_guard guard(m_unsent_mutex);
		m_unsent[event.cid].asked += event.data.size();
	}
	MT_Request request;
	request.op = OP_SEND_EVENT;
	request.event.cid = event.cid;
	request.event.type = event.type;
	request.event.address = event.address;
	request.event.data = event.data;
	// Under the lock, so the network thread cannot look for the id before it
	// is listed.
	std::lock_guard guard(m_forget_mutex);
	const mt_id_t id = MT_CreateRequest(request);
	if (forget) {
		m_forget.insert(id);
	}
	return id;
}

void Network::ForgetAnswered() {
	std::lock_guard guard(m_forget_mutex);
	for (auto it = m_forget.begin(); it != m_forget.end();) {
		// R_NONE means the module has not answered yet, so the id stays listed for a later
		// iteration.
		if (MT_GetResponse(*it).result != R_NONE) {
			it = m_forget.erase(it);
		}
		else {
			++it;
		}
	}
}

void Network::Iterate() {
	// Requests come first, so that the packets they queue are written by ProcessEvents in the same
	// iteration.
	ProcessRequests();
	ForgetAnswered();
	ProcessEvents();
	PublishUnsent();
}

uint64_t Network::GetUnsentBytes(uint32_t cid) const {
	std::lock_guard guard(m_unsent_mutex);
	const auto it = m_unsent.find(cid);
	return it == m_unsent.end() ? 0 : it->second.asked + it->second.pending;
}

void Network::PublishUnsent() {
	std::lock_guard guard(m_unsent_mutex);
	for (const auto& it : m_handed) {
		auto& unsent = m_unsent[it.first];
		// OP_CONNECT clears m_unsent although packet requests may still wait behind it. When 50
		// such bytes are handed on, asked is already 0; the minimum keeps it there instead of
		// letting the unsigned value wrap.
		unsent.asked -= std::min(unsent.asked, it.second);
	}
	m_handed.clear();
	// Pending is rebuilt from zero each time, so a closed connection leaves no stale amount and
	// its entry can be erased below.
	for (auto& it : m_unsent) {
		it.second.pending = 0;
	}
	for (const auto& it : m_connections) {
		if (it.second.IsOpen() && it.second.GetPendingOutput() > 0) {
			m_unsent[it.second.cid].pending = it.second.GetPendingOutput();
		}
	}
	if (m_client_connection.IsOpen() && m_client_connection.GetPendingOutput() > 0) {
		m_unsent[0].pending = m_client_connection.GetPendingOutput();
	}
	for (auto it = m_unsent.begin(); it != m_unsent.end();) {
		it = it->second.asked == 0 && it->second.pending == 0 ? m_unsent.erase(it) : std::next(it);
	}
}

MT_Response Network::ProcessRequest(const MT_Request& request, const std::atomic<bool>& canceled) {
	MT_Response response;
	response.result = R_SUCCESS;
	switch (request.op) {
		case OP_NONE:
			break;
		case OP_CONNECT: {
			if (m_mode.load() != CM_NONE) {
				Log("Existing connection detected, trying disconnect");
				Event event;
				event.type = Event::ET_DISCONNECT;
				m_outgoing_events.push_back(event);
				// The transport looks at m_mode to choose what to close, so the mode may change to
				// CM_NONE only after this call.
				ProcessEvents();
				m_mode.store(CM_NONE);
			}
			m_outgoing_events.clear();
			m_received_events.clear();
			m_queued_bytes = 0;
			{
				// What an earlier connection left unsent goes with it.
				std::lock_guard guard(m_unsent_mutex);
				m_unsent.clear();
				m_handed.clear();
			}
			switch (request.mode) {
				case CM_SERVER:
					response = ListenStart();
					break;
				case CM_CLIENT:
					response = Connect(request.address, canceled);
					break;
				default:
					throw std::runtime_error("invalid mode on connect");
			}
			// A failed or cancelled connect leaves CM_NONE in place.
			if (response.result == R_SUCCESS) {
				m_mode.store(request.mode);
			}
			break;
		}
		case OP_DISCONNECT: {
			if (m_mode.load() != CM_NONE) {
				Event event;
				event.type = Event::ET_DISCONNECT;
				// Goes behind packets already queued, so those are written before the connection
				// closes.
				m_outgoing_events.push_back(event);
				ProcessEvents();
				m_mode.store(CM_NONE);
			}
			break;
		}
		case OP_DISCONNECT_CLIENT: {
			if (m_mode.load() == CM_SERVER) {
				Event event;
				event.type = Event::ET_CLIENT_DISCONNECT;
				event.cid = request.cid;
				m_outgoing_events.push_back(event);
				ProcessEvents();
			}
			break;
		}
		case OP_GET_EVENTS: {
			// Fetching empties the queue, so the byte counts restart at zero and connections held
			// back by them are read again.
			response.events.swap(m_received_events);
			for (auto& it : m_connections) {
				it.second.queued_bytes = 0;
			}
			m_client_connection.queued_bytes = 0;
			m_queued_bytes = 0;
			break;
		}
		case OP_SEND_EVENT: {
			if (request.event.type == Event::ET_PACKET) {
				// Only noted here; PublishUnsent takes it off asked once the transport had the
				// packet, so GetUnsentBytes does not dip in between.
				m_handed[request.event.cid] += request.event.data.size();
			}
			m_outgoing_events.push_back(request.event);
			break;
		}
		default:
			throw std::runtime_error("unknown network request " + std::to_string(request.op));
	}
	return response;
}

void Network::AddEvent(const Event& event) {
	m_received_events.push_back(event);
}

void Network::AddEvent(Event&& event) {
	m_received_events.push_back(std::move(event));
}

// Rebuilds the queue in its old order. For cid 3, the events connect 3, packet 3, packet 4,
// disconnect 3 become packet 4, disconnect 3, and 2 are reported as dropped.
void Network::InvalidateEvents(uint32_t cid) {
	std::vector<Event> kept;
	kept.reserve(m_received_events.size());
	bool disconnect_kept = false;
	for (auto& event : m_received_events) {
		if (event.cid != cid) {
			kept.push_back(std::move(event));
		}
		else if (event.type == Event::ET_CLIENT_DISCONNECT && !disconnect_kept) {
			disconnect_kept = true;
			kept.push_back(std::move(event));
		}
	}
	const size_t dropped = m_received_events.size() - kept.size();
	if (dropped > 0) {
		Log("Invalidated " + std::to_string(dropped) + " events for cid " + std::to_string(cid));
	}
	m_received_events.swap(kept);
}

}  // namespace network
