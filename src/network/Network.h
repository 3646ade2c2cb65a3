#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <map>
#include <unordered_map>
#include <vector>

#include "common/MTModule.h"
#include "common/Mutex.h"
#include "network/Event.h"
#include "network/Types.h"

namespace types {
class Packet;
}

namespace network {

// The network module. Other threads drive it only through numbered requests
// and poll for the answers; everything it learns is queued as a received
// event, fetched with one request. It holds the state of the transport, whose
// socket work its implementation supplies.
class Network : public common::MTModule<MT_Request, MT_Response> {
	TORVIN_CLASS(common::Class, "Network")

public:
	class Impl;

	Network();
	~Network() override;

	// Request builders, called on the caller's thread; each returns the id to
	// poll with MT_GetResponse.
	mt_id_t MT_Noop();
	mt_id_t MT_Connect(connection_mode_t mode, const std::string& address = "");
	mt_id_t MT_Disconnect();
	mt_id_t MT_DisconnectClient(uint32_t cid);
	mt_id_t MT_GetEvents();
	mt_id_t MT_SendEvent(const Event& event);
	// Never fails towards the caller, and nobody reads its answer: the entry
	// is dropped once processed, so a long game does not keep every packet
	// it sent.
	mt_id_t MT_SendPacket(const types::Packet& packet, uint32_t cid);

	void Iterate() override;

	connection_mode_t GetMode() const { return m_mode.load(); }

	// Bytes of the packets asked for a cid (0: the host, in client mode)
	// that its socket has not taken yet: those still among the requests and
	// what its connection holds of unfinished frames, as the module's last
	// iteration left it. Safe from any thread. A sender that keeps it low
	// sends no faster than the peer reads.
	uint64_t GetUnsentBytes(uint32_t cid) const;

protected:
	MT_Response ProcessRequest(const MT_Request& request, const std::atomic<bool>& canceled) override;
	void DestroyRequest(MT_Request&) override {}
	void DestroyResponse(MT_Response&) override {}

	virtual MT_Response ListenStart() = 0;
	virtual MT_Response ListenStop() = 0;
	virtual MT_Response Connect(const std::string& address, const std::atomic<bool>& canceled) = 0;
	virtual MT_Response Disconnect() = 0;
	virtual MT_Response DisconnectClient(uint32_t cid) = 0;
	virtual void ProcessEvents() = 0;

	// Appends a copy of the event to the received queue.
	void AddEvent(const Event& event);
	void AddEvent(Event&& event);
	// Drops the queued events of a client whose connection just closed, but
	// its first ET_CLIENT_DISCONNECT.
	void InvalidateEvents(uint32_t cid);
	// Tells GetUnsentBytes what the connections hold now; at the end of each
	// iteration, on the module's thread.
	void PublishUnsent();

	std::atomic<connection_mode_t> m_mode{ CM_NONE };
	std::vector<Event> m_received_events;
	std::vector<Event> m_outgoing_events;

	std::unique_ptr<Impl> m_impl;

	// The transport's tables.
	std::map<socket_t, listener_t> m_listeners;
	std::map<socket_t, connection_t> m_connections;
	std::map<uint32_t, socket_t> m_cid_to_socket;
	uint32_t m_next_cid = 1;
	connection_t m_client_connection;
	// Seconds, read once per iteration.
	uint64_t m_now = 0;
	// What the connections' events in the received queue weigh together (as
	// each connection counts its own), so that many peers together cannot
	// grow it without bound either while nobody fetches it.
	uint64_t m_queued_bytes = 0;

private:
	mt_id_t SendEvent(const Event& event, bool forget);
	// Drops the answered entries of requests whose answers nobody reads.
	void ForgetAnswered();

	common::Mutex m_forget_mutex;
	std::set<mt_id_t> m_forget;

	struct unsent_t {
		// Payload bytes of the packets asked for and not yet handed to the
		// transport.
		uint64_t asked = 0;
		// What the connection holds of unfinished frames.
		uint64_t pending = 0;
	};
	mutable common::Mutex m_unsent_mutex;
	std::unordered_map<uint32_t, unsent_t> m_unsent;
	// The module's thread only: payload bytes handed to the transport since
	// the last PublishUnsent, by cid.
	std::unordered_map<uint32_t, uint64_t> m_handed;
};

}  // namespace network
