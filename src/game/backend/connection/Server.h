#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "game/backend/connection/Connection.h"

namespace types {
class Packet;
}

namespace game {
namespace backend {

namespace slot {
class Slots;
}

namespace connection {

// The host's side of a multiplayer game: seats the host in slot 0 once
// listening starts, greets, authenticates and seats clients, keeps every
// client's copy of the lobby current, relays chat, serves the world snapshot
// in chunks and carries game events between the clients and the game module.
// No client is trusted: every slot index, size and event caller it sends is
// checked against its own seat, and a breach kicks it.
class Server : public Connection {
	TORVIN_CLASS(Connection, "Server")

public:
	// Names of the events whose relay in the lobby clears every ready flag.
	static const std::unordered_set<std::string> READY_RESET_EVENTS;

	Server(gc::Space* space, settings::LocalSettings* settings, network::Network* network = nullptr);
	~Server() override;

	void ResetHandlers() override;
	void UpdateSlot(size_t slot_num, const slot::Slot* slot, bool only_flags) override;
	void Message(const std::string& message) override;

	void SetGameState(game_state_t game_state);
	void SendPlayersList();
	void UpdateGameSettings();
	void GlobalMessage(const std::string& message);
	void SendSlotUpdate(size_t slot_num, const slot::Slot* slot, uint32_t skip_cid = 0);
	void SendFlagsUpdate(size_t slot_num, const slot::Slot* slot, uint32_t skip_cid = 0);
	void SendGameEventResponse(size_t slot_num, const std::string& event_id, bool result, osk::Value* resolved);

	void Kick(uint32_t cid, const std::string& reason);
	void KickSlot(slot::Slot* slot, const std::string& reason);
	void KickFromSlot(size_t slot_num, const std::string& reason);
	void BanFromSlot(size_t slot_num, const std::string& reason);

	// The form of a slot as clients get it: the linked tvid, a seat
	// credential, stays on the host and travels as an empty text.
	static std::string PublicSlotForm(const slot::Slot* slot);
	static std::string PublicSlotsForm(const slot::Slots* slots);

	// True the first time it is asked for a slot since a player was last
	// seated there: "joined the game" is told once per join, however often
	// the player's synced flag comes and goes.
	bool TakeJoinAnnouncement(size_t slot_num);

	// What a player types at most, as a name and as a chat line, in bytes of
	// UTF-8 (as every peer counts them): longer ones are refused, with the
	// limit in the refusal.
	static constexpr size_t MAX_NAME_LENGTH = 24;
	static constexpr size_t MAX_CHAT_LENGTH = 200;

	// Connections that have not authenticated: at most this many are held,
	// and this many from one address, each for at most this long.
	static constexpr size_t MAX_UNAUTHENTICATED = 64;
	static constexpr size_t MAX_UNAUTHENTICATED_PER_ADDRESS = 8;
	static constexpr std::chrono::seconds AUTHENTICATION_TIMEOUT{ 30 };
	typedef std::function<std::chrono::steady_clock::time_point()> auth_clock_t;
	// The clock of the authentication timeout; tests put their own.
	void SetClock(const auth_clock_t& clock) { m_clock = clock; }

	std::function<void()> m_on_listen;
	std::function<std::string()> m_on_download_request;
	// Serialized game events that a client gets ahead of its snapshot: what
	// made the parts of the world that the snapshot does not carry.
	std::function<std::vector<std::string>()> m_on_download_events;
	// Packed game events that a client gets right after its snapshot's
	// size: what the snapshot does not carry of the definitions, seats and
	// bases at its moment.
	std::function<std::shared_ptr<const std::vector<std::string>>()> m_on_download_catch_up;

	// What a download makes the host send a client (the events ahead of its
	// snapshot, the catch-up after its size) can be far more than the
	// transport holds for a peer that has not read it yet. So the host keeps
	// it, and everything sent to that client after it, and hands it on as the
	// client reads: while fewer than this many bytes wait for the client's
	// socket, the next packet goes.
	static constexpr uint64_t MAX_UNSENT_BYTES = 1024 * 1024;
	// What the host keeps for a client behind such a download, besides the
	// download's own events, as the transport holds at most for a peer: a
	// client that reads nothing while more comes for it is let go.
	static constexpr uint64_t MAX_HELD_BYTES = 16 * 1024 * 1024;

protected:
	void ProcessEvent(const network::Event& event) override;
	void SendGameEvents(const std::vector<game_event_t>& game_events) override;
	void HandleDeferredError(uint32_t cid, const std::string& text) override;
	void OnPoll() override;

private:
	struct download_state_t {
		size_t offset = 0;
		// Shared by the downloads that asked within one game step.
		std::shared_ptr<const std::string> data;
	};

	void Listen(const network::Event& event);
	void ClientConnect(const network::Event& event);
	void ClientDisconnect(const network::Event& event);
	void ProcessPacket(const network::Event& event, const types::Packet& packet);
	void Authenticate(const network::Event& event, const types::Packet& packet);
	void SlotOrFlagsUpdate(uint32_t cid, const types::Packet& packet);
	void Chat(uint32_t cid, const types::Packet& packet);
	void DownloadRequest(uint32_t cid);
	void NextChunkRequest(uint32_t cid, const types::Packet& packet);
	void GameEvents(const network::Event& event, const types::Packet& packet);
	// Answers no to a client's event whose bytes read but name an object the
	// game no longer has; in the script context, like the reading.
	void RefuseStaleEvent(uint32_t cid, const std::string& data, const std::string& reason);

	void ProtocolError(uint32_t cid, const std::string& text);
	void ClearReadyFlags();
	void Broadcast(const std::function<void(uint32_t cid)>& f);
	void SendPlayersListTo(uint32_t cid, size_t slot_num);
	void SendGameStateTo(uint32_t cid);
	void SendGlobalSettingsTo(uint32_t cid);
	void Send(const types::Packet& packet, uint32_t cid);
	void SendResponse(size_t slot_num, const types::Packet& packet);
	// Triggers the event with a copy of the player, deleted afterwards.
	void TriggerPlayerEvent(const std::string& event, const Player* player);
	// The seat of a cid, or null when it has none.
	slot::Slot* SlotOfCid(uint32_t cid, size_t* slot_num = nullptr) const;

	// One entry of what waits for a client: packed game events, sent one
	// by one from `next`, or one packet.
	struct outgoing_t {
		std::shared_ptr<const std::vector<std::string>> events;
		size_t next = 0;
		std::shared_ptr<const types::Packet> packet;
	};
	struct outbox_t {
		std::deque<outgoing_t> entries;
		// The bytes of the packets among them.
		uint64_t held = 0;
	};
	// Queues the events for the cid behind what waits for it already.
	void Hold(uint32_t cid, std::shared_ptr<const std::vector<std::string>> events);
	// Sends what waits for the cid while its socket takes it.
	void SendHeld(uint32_t cid);

	std::unordered_map<uint32_t, download_state_t> m_download_states;
	// What waits for each client that is taking a download in, in order;
	// while a client has an entry, everything sent to it goes there first.
	std::unordered_map<uint32_t, outbox_t> m_outboxes;
	// Clients that took a snapshot of the running game and may not have
	// told that they are synced yet, each with the last batch of game events
	// its snapshot holds: they get the batches after it, which they apply
	// once the snapshot is read.
	std::unordered_map<uint32_t, uint64_t> m_joining_cids;
	// The snapshot made in this game step: the world does not change while
	// the received events of one poll are handled, so every download asked
	// for meanwhile gets the same one, while no batch has been closed since.
	std::shared_ptr<const std::string> m_step_snapshot;
	uint64_t m_step_snapshot_batch = 0;
	// Answers to clients' events given on another thread than the polling
	// one: sent by the next poll, which alone reads the seats.
	common::Mutex m_pending_responses_mutex;
	std::vector<std::pair<size_t, std::shared_ptr<types::Packet>>> m_pending_responses;
	std::unordered_set<size_t> m_announced_joins;
	struct waiting_t {
		std::chrono::steady_clock::time_point since;
		std::string address;
	};
	// Since when each connection that has not authenticated is waiting, and
	// from where.
	std::map<uint32_t, waiting_t> m_unauthenticated;
	auth_clock_t m_clock;
};

}  // namespace connection
}  // namespace backend
}  // namespace game
