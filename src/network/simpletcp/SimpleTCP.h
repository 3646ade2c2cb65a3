#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "network/Network.h"

namespace network {
namespace simpletcp {

// The TCP transport: in server mode it listens on port 4888 on every local
// address and keeps one connection per client; in client mode one connection
// to a server. Packets travel as frames of a little-endian 32-bit length and
// the packet's bytes; a zero length announces a close. A side that heard
// nothing for more than 12 s sends a ping, and one that heard nothing for
// more than 18 s gives the connection up.
class SimpleTCP : public Network {
	TORVIN_CLASS(Network, "SimpleTCP")

public:
	static constexpr const char* PORT = "4888";
	static constexpr int BACKLOG = 64;
	static constexpr int CONNECT_RETRIES = 100;
	static constexpr uint64_t CONNECT_PAUSE_NS = 20000000;
	static constexpr uint64_t PING_AFTER_S = 12;
	static constexpr uint64_t TIMEOUT_AFTER_S = 18;
	// The largest payload whose frame fits a receive buffer.
	static constexpr uint64_t MAX_PAYLOAD = connection_t::BUFFER_SIZE - 4;
	// Bytes a connection may have waiting in the received queue before its
	// reading pauses until the queue is fetched; each event counts its data
	// and this much more.
	static constexpr uint64_t MAX_QUEUED_BYTES = 16 * 1024 * 1024;
	static constexpr uint64_t EVENT_OVERHEAD = 64;
	// The same bound for all connections together: past it every connection
	// waits for the next fetch.
	static constexpr uint64_t MAX_TOTAL_QUEUED_BYTES = 64 * 1024 * 1024;
	// Bytes of unfinished frames a connection may hold before it is closed
	// as a peer that does not read.
	static constexpr uint64_t MAX_PENDING_OUTPUT = 16 * 1024 * 1024;

	~SimpleTCP() override;

	void Start() override;
	void Stop() override;
	void Iterate() override;

	// Handles what a receive brought: `received` bytes were just written at
	// the connection's data_end (0 for none). Reads at most one frame.
	// Returns false when the connection must close. Drives the frame reader
	// without a socket, too.
	bool ProcessReceived(connection_t& connection, uint64_t received);

	// Next cid after the given one: 0 and 4,294,967,295 are never given out.
	static uint32_t NextCid(uint32_t cid);

protected:
	MT_Response ListenStart() override;
	MT_Response ListenStop() override;
	MT_Response Connect(const std::string& address, const std::atomic<bool>& canceled) override;
	MT_Response Disconnect() override;
	MT_Response DisconnectClient(uint32_t cid) override;
	void ProcessEvents() override;

	// Whole seconds on a clock that never jumps.
	virtual uint64_t GetCurrentTime() const;

	// MAX_TOTAL_QUEUED_BYTES; lowered by tests that cannot send that much.
	uint64_t m_max_total_queued = MAX_TOTAL_QUEUED_BYTES;

private:
	void AcceptClients();
	bool ReadFromConnection(connection_t& connection);
	bool KeepAlive(connection_t& connection);
	bool WriteFrame(connection_t& connection, const std::string& payload);
	// Sends what is left of unfinished frames; false on a failed send.
	bool FlushPending(connection_t& connection);
	// Queues the bytes that the socket did not take.
	bool KeepPending(connection_t& connection, const char* data, size_t size);
	void CloseSocket(socket_t socket, uint32_t cid, bool silent = false, bool notify = true);
	void CloseConnectionSocket(connection_t& connection, bool silent = false);
	void CloseClientConnection(connection_t& connection);
	void CloseClientModeConnection();
	socket_t GetSocketForCid(uint32_t cid) const;
	void QueueReceived(connection_t& connection, Event& event);
};

}  // namespace simpletcp
}  // namespace network
