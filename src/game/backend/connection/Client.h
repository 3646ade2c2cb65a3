#pragma once

#include <string>

#include "game/backend/connection/Connection.h"

namespace types {
class Packet;
}

namespace game {
namespace backend {
namespace connection {

// A joining player's side of a multiplayer game: answers the host's greeting,
// mirrors the host's lobby (slots, flags, settings, game state), passes chat
// both ways, downloads the world snapshot in chunks and carries game events
// and the host's answers to the game module. What the host sends is checked
// before use; a breach ends the connection.
class Client : public Connection {
	TORVIN_CLASS(Connection, "Client")

public:
	// The largest world snapshot a client takes: many times what the largest
	// map's world needs.
	static constexpr uint64_t MAX_SNAPSHOT_SIZE = 256 * 1024 * 1024;

	Client(gc::Space* space, settings::LocalSettings* settings, network::Network* network = nullptr);
	~Client() override;

	void ResetHandlers() override;
	void UpdateSlot(size_t slot_num, const slot::Slot* slot, bool only_flags) override;
	void Message(const std::string& message) override;

	void RequestDownload();

	std::function<void(size_t slot_num)> m_on_players_list_update;
	std::function<void(game_state_t game_state)> m_on_game_state_change;
	std::function<void(float progress)> m_on_download_progress;
	std::function<void(const std::string& snapshot)> m_on_download_complete;

protected:
	void ProcessEvent(const network::Event& event) override;
	void SendGameEvents(const std::vector<game_event_t>& game_events) override;
	void HandleDeferredError(uint32_t cid, const std::string& text) override;

private:
	void ProcessPacket(const types::Packet& packet);
	void PlayersList(const types::Packet& packet);
	void ReplacePlayers();
	void GlobalSettings(const types::Packet& packet);
	void SlotOrFlagsUpdate(const types::Packet& packet);
	void GameState(const types::Packet& packet);
	void DownloadResponse(const types::Packet& packet);
	void Chunk(const types::Packet& packet);
	void GameEvent(const types::Packet& packet);
	void GameEventResponse(const types::Packet& packet);

	void ProtocolError(const std::string& text);
	void RequestNextChunk();
	void Send(const types::Packet& packet);

	bool m_global_settings_received = false;
	bool m_is_downloading = false;
	// From the download request to the host's answer: the game events that
	// come meanwhile are older than the snapshot.
	bool m_awaiting_download_size = false;
	// From the host's answer with the snapshot's size on: the game events
	// that come are newer than the snapshot.
	bool m_events_follow_snapshot = false;
	int32_t m_download_size = 0;
	int32_t m_download_offset = 0;
	std::string m_download_buffer;
};

}  // namespace connection
}  // namespace backend
}  // namespace game
