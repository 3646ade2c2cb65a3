/*
 * Runs a joining player's side of a connection from the events that polling fetches. ProcessEvent
 * decodes a packet and ProcessPacket routes it to a handler, which checks the values, updates the
 * slots, players and settings in the shared state and then runs the hooks. A breach ends in
 * ProtocolError, which disconnects. A download is a strict exchange: RequestDownload,
 * DownloadResponse with the size, then one Chunk for each RequestNextChunk until the size is
 * reached. Game events and their answers are unpacked in script tasks, whose errors return through
 * DeferError to HandleDeferredError on a poll.
 */
#include "game/backend/connection/Client.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "engine/Engine.h"
#include "game/backend/Game.h"
#include "game/backend/Player.h"
#include "game/backend/State.h"
#include "game/backend/event/Event.h"
#include "game/backend/settings/LocalSettings.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "network/Network.h"
#include "osk/Value.h"
#include "osk/value/String.h"
#include "types/Buffer.h"
#include "types/Packet.h"

namespace game {
namespace backend {
namespace connection {

namespace {

using types::Packet;


}  // namespace

// Role 2 marks a client: IfClient compares with it before casting to this class, and Connect
// passes it on as the connection mode.
Client::Client(gc::Space* space, settings::LocalSettings* settings, network::Network* network)
	: Connection(space, 2, settings, network) {}

Client::~Client() {
	m_download_buffer.clear();
	m_on_players_list_update = nullptr;
	m_on_game_state_change = nullptr;
	m_on_download_progress = nullptr;
	m_on_download_complete = nullptr;
}

// Only hooks are dropped. The download's flags, offset and buffer stay, so a download under way
// goes on and reports to hooks set afterwards.
void Client::ResetHandlers() {
	Connection::ResetHandlers();
	m_on_players_list_update = nullptr;
	m_on_game_state_change = nullptr;
	m_on_download_progress = nullptr;
	m_on_download_complete = nullptr;
}

void Client::Send(const Packet& packet) {
	m_network->MT_SendPacket(packet, 0);
}

// Neither packet names a slot, so the slot number goes unused. Flags travel as a number in num2,
// while a full update carries the whole serialized slot.
void Client::UpdateSlot(size_t, const slot::Slot* slot, bool only_flags) {
	if (only_flags) {
		Log("Sending flags update");
		Packet packet(Packet::PT_UPDATE_FLAGS);
		packet.num2 = slot->GetPlayerFlags();
		Send(packet);
	}
	else {
		Log("Sending slot update");
		Packet packet(Packet::PT_UPDATE_SLOT);
		packet.str = slot->Serialize().ToString();
		Send(packet);
	}
}

void Client::Message(const std::string& message) {
	Log("Sending chat message: " + message);
	Packet packet(Packet::PT_MESSAGE);
	packet.str = message;
	Send(packet);
}

// From here DownloadResponse and Chunk are accepted, and arriving game events count as older than
// the snapshot. A repeated request also takes back m_events_follow_snapshot, so events stop
// counting as newer until the new size arrives.
void Client::RequestDownload() {
	Log("Requesting download from server");
	m_is_downloading = true;
	m_awaiting_download_size = true;
	m_events_follow_snapshot = false;
	Send(Packet(Packet::PT_DOWNLOAD_REQUEST));
}

void Client::SendGameEvents(const std::vector<game_event_t>& game_events) {
	Log("Sending " + std::to_string(game_events.size()) + " game events");
	// Each event gets a packet of its own, with its bytes written as a string inside an outer
	// buffer. GameEvent unwraps the same two layers on receipt.
	for (const auto& entry : game_events) {
		types::Buffer buffer;
		buffer.WriteString(entry.serialized_event);
		Packet packet(Packet::PT_GAME_EVENTS);
		packet.str = buffer.ToString();
		Send(packet);
	}
}

// The detail goes to the log only, and the disconnect gets the general text as its reason.
// Disconnect keeps the first reason it is given, so a "Connection to server lost." that follows
// does not replace it.
void Client::ProtocolError(const std::string& text) {
	Log("Network protocol error: " + text);
	Disconnect("Network protocol error");
}

// Called by HandleDeferredErrors on a poll for what the script tasks below left with DeferError.
// The tasks pass 0 as the cid, and it is not used here.
void Client::HandleDeferredError(uint32_t, const std::string& text) {
	ProtocolError(text);
}

void Client::ProcessEvent(const network::Event& event) {
	Connection::ProcessEvent(event);
	switch (event.type) {
		case network::Event::ET_DISCONNECT:
			Disconnect("Connection to server lost.");
			break;
		case network::Event::ET_PACKET: {
			// The handlers use m_backend_state without checking it, so packets that come while the
			// connection is unlinked have to stop here.
			if (event.data.empty() || !m_backend_state) {
				break;
			}
			try {
				types::Buffer buffer(event.data);
				Packet packet(Packet::PT_NONE);
				packet.Unserialize(buffer);
				ProcessPacket(packet);
			}
			catch (const std::runtime_error& e) {
				// What the host sends is checked as it is read: bytes that do
				// not fit end the connection, never the game.
				ProtocolError(e.what());
			}
			break;
		}
		case network::Event::ET_ERROR:
			ProtocolError(event.data);
			break;
		default:
			Log("WARNING: invalid event type from server: " + std::to_string(static_cast<int32_t>(event.type)));
	}
}

void Client::ProcessPacket(const Packet& packet) {
	switch (packet.type) {
		case Packet::PT_REQUEST_AUTH: {
			Log("Authenticating");
			Packet auth(Packet::PT_AUTH);
			auth.vec = { m_settings->account.GetTVID(), m_settings->player_name };
			Send(auth);
			break;
		}
		case Packet::PT_PLAYERS:
			PlayersList(packet);
			break;
		case Packet::PT_GLOBAL_SETTINGS:
			GlobalSettings(packet);
			break;
		case Packet::PT_SLOT_UPDATE:
		case Packet::PT_FLAGS_UPDATE:
			SlotOrFlagsUpdate(packet);
			break;
		case Packet::PT_KICK:
			// The host's text becomes the disconnect reason, unless an earlier one is already
			// kept.
			Disconnect(packet.str);
			break;
		case Packet::PT_MESSAGE:
			Log("Got chat message: " + packet.str);
			if (m_on_message) {
				m_on_message(packet.str);
			}
			break;
		case Packet::PT_GAME_STATE:
			GameState(packet);
			break;
		case Packet::PT_DOWNLOAD_RESPONSE:
			DownloadResponse(packet);
			break;
		case Packet::PT_DOWNLOAD_NEXT_CHUNK_RESPONSE:
			Chunk(packet);
			break;
		case Packet::PT_GAME_EVENTS:
			GameEvent(packet);
			break;
		case Packet::PT_GAME_EVENT_RESPONSE:
			GameEventResponse(packet);
			break;
		default:
			Log("WARNING: invalid packet type from server: " + std::to_string(static_cast<unsigned>(packet.type)));
	}
}

void Client::PlayersList(const Packet& packet) {
	Log("Got players list from server");
	auto* slots = m_backend_state->slots;
	const game_state_t game_state = m_game_state.load();
	if (game_state == GS_INITIALIZING || game_state == GS_RUNNING) {
		// Once the game is under way its seats stay: units and bases belong
		// to them. A list then updates them in place, and may not change how
		// many there are.
		types::Buffer count(packet.str);
		// The count is read through a buffer of its own, so the one given to Unserialize below
		// still starts at the first byte.
		const int64_t listed = count.ReadInt();
		// With no seats known yet, as when joining a game already under way, any count is taken.
		// After that a list of 6 for 7 seats is refused.
		if (slots->GetCount() && listed != static_cast<int64_t>(slots->GetCount())) {
			ProtocolError("slot count mismatch ( " + std::to_string(listed) + " != " +
						  std::to_string(slots->GetCount()) + " )");
			return;
		}
	}
	else if (packet.num == 0) {
		// Outside a begun game, a list that assigns no seat rebuilds the slots from nothing, while
		// one with a seat number is read over the slots already there.
		slots->Clear();
	}
	types::Buffer buffer(packet.str);
	try {
		slots->Unserialize(buffer);
	}
	catch (...) {
		// A list that breaks off midway may have changed some slots already, so the players are
		// matched to them before the error goes on to ProcessEvent.
		ReplacePlayers();
		throw;
	}
	// Zero means that no seat is assigned, so slot 0 cannot be given this way. A negative number
	// turns huge as unsigned, -1 becoming 18446744073709551615, and fails the range check.
	if (packet.num != 0) {
		// The seat the host gives us must be one it listed, and ours.
		const uint64_t slot_num = static_cast<uint64_t>(packet.num);
		if (slot_num >= slots->GetCount() || slots->GetSlot(slot_num)->GetState() != slot::Slot::SS_PLAYER) {
			ReplacePlayers();
			ProtocolError("slot index mismatch");
			return;
		}
		m_slot_num = slot_num;
		if (Game* game = g_engine ? g_engine->GetGame() : nullptr) {
			game->SetSlotNum(m_slot_num);
		}
	}
	ReplacePlayers();
	for (auto* slot : slots->GetSlots()) {
		if (slot->GetState() != slot::Slot::SS_PLAYER || !slot->GetPlayer()) {
			continue;
		}
		Player* player = slot->GetPlayer();
		// The script event runs as a queued task, and a later list may delete the player before
		// then. The task therefore works on a copy, which the done callback deletes.
		auto* copy = new Player(player);
		WTrigger(
			"player_join",
			[copy](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				std::map<std::string, osk::Value*>& args) { args.emplace("player", copy->Wrap(space, ctx, si, ep)); },
			[copy]() { delete copy; });
	}
	if (m_on_players_list_update) {
		m_on_players_list_update(m_slot_num);
	}
}

// Brings the state's players in line with the slots: adds the newly seated, deletes those that no
// slot holds, then finds our own again. It has to follow a change that may swap a slot's player,
// even one that failed halfway, or the set and m_player could keep a stale pointer.
void Client::ReplacePlayers() {
	// The host's list is the whole truth: players it no longer seats (a
	// list that rebuilt the slots, a list with fewer slots) are dropped, and
	// our own player is the one the list seats in our slot.
	std::unordered_set<Player*> listed;
	for (auto* slot : m_backend_state->slots->GetSlots()) {
		if (slot->GetState() == slot::Slot::SS_PLAYER && slot->GetPlayer()) {
			listed.insert(slot->GetPlayer());
			if (!m_backend_state->players.count(slot->GetPlayer())) {
				m_backend_state->AddPlayer(slot->GetPlayer());
			}
		}
	}
	// Collected first and removed afterwards, so the set is not changed while it is being walked.
	std::vector<Player*> gone;
	for (auto* player : m_backend_state->players) {
		if (!listed.count(player)) {
			gone.push_back(player);
		}
	}
	for (auto* player : gone) {
		m_backend_state->RemovePlayer(player);
		delete player;
	}
	// Reset before the lookup, so a slot number out of range or a seat without a player leaves
	// null instead of a player deleted above.
	m_player = nullptr;
	auto* slots = m_backend_state->slots;
	if (m_slot_num < slots->GetCount() && slots->GetSlot(m_slot_num)->GetState() == slot::Slot::SS_PLAYER) {
		m_player = slots->GetSlot(m_slot_num)->GetPlayer();
	}
}

// In the lobby, settings may come repeatedly until slot 0 is ready. Once the game has begun they
// are taken only if none came before, which serves a late joiner: after settings in the lobby,
// another packet while running is a duplicate. In the state none they are refused.
void Client::GlobalSettings(const Packet& packet) {
	Log("Got global settings update from server");
	switch (m_game_state.load()) {
		case GS_LOBBY: {
			if (m_backend_state->slots->GetCount() > 0 && m_backend_state->slots->GetSlot(0)->HasPlayerFlag(slot::Slot::PF_READY)) {
				ProtocolError("host updated settings while ready");
				return;
			}
			break;
		}
		case GS_INITIALIZING:
		case GS_RUNNING: {
			if (m_global_settings_received) {
				ProtocolError("duplicate global settings update");
				return;
			}
			break;
		}
		default:
			ProtocolError("unexpected global settings update for this state");
			return;
	}
	types::Buffer buffer(packet.str);
	m_backend_state->UnserializeSettingsAndFactions(&buffer);
	if (m_on_global_settings_update) {
		m_on_global_settings_update();
	}
	m_global_settings_received = true;
	// For a client the script's open callback waits for the first settings, not for the bare
	// connection. Later updates find no stored callback, and the call does nothing.
	OnOpen();
}

void Client::SlotOrFlagsUpdate(const Packet& packet) {
	// The two packets keep the slot number in different fields: a flags update needs num2 for the
	// flags and puts the slot in num1, a slot update uses num.
	const uint64_t slot_num = static_cast<uint64_t>(packet.type == Packet::PT_FLAGS_UPDATE ? packet.num1 : packet.num);
	auto* slots = m_backend_state->slots;
	if (slot_num >= slots->GetCount()) {
		ProtocolError("slot index mismatch");
		return;
	}
	auto* slot = slots->GetSlot(slot_num);
	// Taken before the slot is rewritten, for the merge below and for the hook that gets old and
	// new flags. A slot without a player counts as 0.
	const uint8_t old_flags = slot->GetState() == slot::Slot::SS_PLAYER ? slot->GetPlayerFlags() : 0;
	// The host reports every seat's flags, but of our own it changes only
	// the ready flag: the game's flags of our seat are what our game did.
	const bool own = slot_num == m_slot_num && m_player && slot->GetPlayer() == m_player;
	const slot::Slot::player_flag_t settable = own ? slot::Slot::PF_READY : slot::Slot::PF_ALL;
	if (packet.type == Packet::PT_FLAGS_UPDATE) {
		Log("Got flags update from server (slot: " + std::to_string(slot_num) + ")");
		const auto sent = slot::Slot::ReadPlayerFlags(packet.num2);
		slot->SetPlayerFlags(slot::Slot::TakePlayerFlags(old_flags, sent, settable));
	}
	else {
		Log("Got slot update from server (slot: " + std::to_string(slot_num) + ")");
		// Readiness before the update. A seat without a player has no flag of its own, so the one
		// of slot 0 decides for it.
		const bool was_ready = slot->GetState() == slot::Slot::SS_PLAYER
			? slot->HasPlayerFlag(slot::Slot::PF_READY)
			: slots->GetSlot(0)->HasPlayerFlag(slot::Slot::PF_READY);
		types::Buffer buffer(packet.str);
		try {
			slot->Unserialize(buffer);
		}
		catch (...) {
			ReplacePlayers();
			throw;
		}
		// Checked again after the read: if the update seated someone else here, the flags are that
		// player's and stay as sent.
		if (own && slot->GetPlayer() == m_player) {
			slot->SetPlayerFlags(slot::Slot::TakePlayerFlags(old_flags, slot->GetPlayerFlags(), settable));
		}
		// A seat given up or taken by someone new: its former player goes.
		ReplacePlayers();
		if (m_game_state.load() == GS_LOBBY) {
			if (slot->GetState() == slot::Slot::SS_PLAYER) {
				// A ready player's slot may change only if the same update takes the ready flag
				// away: ready to ready is refused, ready to not ready passes.
				if (was_ready && slot->HasPlayerFlag(slot::Slot::PF_READY)) {
					ProtocolError("player updated slot while ready");
					return;
				}
			}
			else if (was_ready) {
				ProtocolError("host updated slot while ready");
				return;
			}
		}
		if (m_on_slot_update) {
			m_on_slot_update(slot_num, slot);
		}
	}
	if (m_on_flags_update) {
		m_on_flags_update(slot_num, slot, old_flags, slot->GetPlayerFlags());
	}
}

void Client::GameState(const Packet& packet) {
	const uint8_t game_state = static_cast<uint8_t>(packet.num1);
	Log("Got game state: " + std::to_string(game_state));
	if (game_state > GS_RUNNING) {
		// The host sends only the four states; any other would leave the
		// lobby rules in a state they do not know.
		ProtocolError("invalid game state ( " + std::to_string(game_state) + " )");
		return;
	}
	// A repeat of the current state is ignored, so the hook and the script event run only on a
	// change.
	if (game_state == m_game_state.load()) {
		return;
	}
	// The host never goes back: a lobby after the game began would rebuild
	// the seats that the game's units and bases belong to.
	if (m_game_state.load() != GS_NONE && game_state < m_game_state.load()) {
		ProtocolError("invalid game state change ( " + std::to_string(m_game_state.load()) + " -> " +
					  std::to_string(game_state) + " )");
		return;
	}
	// From none a jump is allowed, such as straight to running when joining late. From the other
	// states the number can only have grown by this point.
	m_game_state = static_cast<game_state_t>(game_state);
	if (m_on_game_state_change) {
		m_on_game_state_change(static_cast<game_state_t>(game_state));
	}
	const std::string name = GetGameStateName(game_state);
	WTrigger("game_state", [name](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
							   std::map<std::string, osk::Value*>& args) {
		args.emplace("state", new osk::value::String(space, name));
	});
}

void Client::DownloadResponse(const Packet& packet) {
	Log("Got download response");
	m_awaiting_download_size = false;
	if (!m_is_downloading) {
		ProtocolError("download response received while not downloading");
		return;
	}
	if (packet.num == 0) {
		Log("No download response received from server");
		Disconnect("No download response received from server");
		return;
	}
	// This has to come before the size is narrowed to int32_t below, the type in which size and
	// offset are kept during the download.
	if (packet.num < 0 || packet.num > INT32_MAX) {
		ProtocolError("invalid download size ( " + std::to_string(packet.num) + " )");
		return;
	}
	// The size is the host's word: past what a world can take, the download
	// ends before the buffer is taken.
	if (static_cast<uint64_t>(packet.num) > MAX_SNAPSHOT_SIZE) {
		const std::string text = "World snapshot too large (" + std::to_string(packet.num) + " bytes, at most " +
			std::to_string(MAX_SNAPSHOT_SIZE) + ")";
		Log("Network protocol error: " + text);
		Disconnect(text);
		return;
	}
	m_download_size = static_cast<int32_t>(packet.num);
	// From here the host's events count as newer than the snapshot, even though its chunks are
	// still to come.
	m_events_follow_snapshot = true;
	m_download_offset = 0;
	m_download_buffer.clear();
	Log("Allocating download buffer (" + std::to_string(m_download_size) + " bytes)");
	m_download_buffer.reserve(static_cast<size_t>(m_download_size));
	RequestNextChunk();
}

// Asks for a full chunk or for what is left. With 2500 bytes and an m_chunk_size of 1000, the
// requests are 1000 at offset 0, 1000 at 1000 and 500 at 2000.
void Client::RequestNextChunk() {
	const int32_t size = std::min(m_download_size - m_download_offset, m_chunk_size);
	Log("Requesting next chunk ( offset=" + std::to_string(m_download_offset) + " size=" + std::to_string(size) +
		" )");
	Packet packet(Packet::PT_DOWNLOAD_NEXT_CHUNK_REQUEST);
	packet.num1 = m_download_offset;
	packet.num2 = size;
	Send(packet);
}

// Takes only the chunk that was asked for. With a total of 2500 and chunks of 1000, offset 2000
// leaves 500 bytes: a size of 600 is refused as an overflow, 400 as a short chunk that does not
// reach the end, and 500 completes the download.
void Client::Chunk(const Packet& packet) {
	const uint64_t offset = static_cast<uint64_t>(packet.num1);
	const uint64_t size = static_cast<uint64_t>(packet.num2);
	Log("Downloaded next chunk ( offset=" + std::to_string(packet.num1) + " size=" + std::to_string(packet.num2) +
		" )");
	if (!m_is_downloading) {
		ProtocolError("chunk received while not downloading");
		return;
	}
	const uint64_t total = static_cast<uint64_t>(static_cast<int64_t>(m_download_size));
	const uint64_t expected = static_cast<uint64_t>(static_cast<int64_t>(m_download_offset));
	// Checked term by term, so that a huge size cannot wrap the sum.
	if (offset > total || size > total - offset) {
		ProtocolError("chunk overflow ( " + std::to_string(offset) + " + " + std::to_string(size) +
					  " >= " + std::to_string(total) + " )");
		return;
	}
	// Chunks are simply appended, so a gap or a repeat would shift everything after it.
	if (offset != expected) {
		ProtocolError("inconsistent chunk offset ( " + std::to_string(offset) + " != " + std::to_string(expected) + " )");
		return;
	}
	// Only the last chunk may be short. This also refuses an empty chunk before the end, which
	// would otherwise be requested again without end.
	if (size != static_cast<uint64_t>(m_chunk_size) && offset + size != total) {
		ProtocolError("inconsistent map chunk size ( ");
		return;
	}
	// The bytes must be the size the chunk names, or the snapshot we hand on
	// would not be the host's.
	if (packet.str.size() != size) {
		ProtocolError("inconsistent chunk data size ( " + std::to_string(packet.str.size()) + " != " +
					  std::to_string(size) + " )");
		return;
	}
	m_download_buffer.append(packet.str);
	const uint64_t end = offset + size;
	if (end >= total) {
		Log("Download completed successfully");
		// The flag is lowered and the buffer emptied before the hook runs, so the hook reads a
		// separate copy and can start another download.
		m_is_downloading = false;
		const std::string snapshot = m_download_buffer;
		m_download_buffer.clear();
		m_download_buffer.shrink_to_fit();
		if (m_on_download_complete) {
			m_on_download_complete(snapshot);
		}
		return;
	}
	if (m_on_download_progress) {
		m_on_download_progress(static_cast<float>(m_download_offset) / static_cast<float>(m_download_size));
	}
	m_download_offset = static_cast<int32_t>(end);
	RequestNextChunk();
}

void Client::GameEvent(const Packet& packet) {
	const std::string data = packet.str;
	// Copied now because the task runs later, when a download response may already have changed
	// the flags. What counts is when the packet arrived relative to the snapshot.
	const bool before_snapshot = m_awaiting_download_size;
	const bool after_snapshot = m_events_follow_snapshot;
	m_backend_state->WithOSK(this, [this, data, before_snapshot, after_snapshot](gc::Space* space,
									   osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
		try {
			types::Buffer outer(data);
			const std::string inner = outer.ReadString();
			Game* game = g_engine ? g_engine->GetGame() : nullptr;
			// An event newer than the snapshot is handed on as bytes, to be unpacked by the game.
			// The others are unserialized here against the game as it stands, and go to the queue
			// for events before the snapshot or to the ordinary one.
			if (game && after_snapshot && !before_snapshot) {
				game->QueueEventAfterSnapshot(space, ctx, si, ep, inner);
				return;
			}
			types::Buffer packed(inner);
			event::Event* received =
				event::Event::Unserialize(game, event::Event::EO_SERVER, space, ctx, si, ep, &packed);
			if (game && before_snapshot) {
				game->QueueEventBeforeSnapshot(received);
			}
			else if (game) {
				game->QueueEvent(received);
			}
		}
		catch (const std::exception& e) {
			// The task runs outside the try block in ProcessEvent, so the error is stored here and
			// ends the connection on a later poll.
			DeferError(0, e.what());
		}
	});
}

void Client::GameEventResponse(const Packet& packet) {
	const std::string event_id = packet.str;
	const bool result = packet.boolean;
	const std::string resolved = packet.str2;
	m_backend_state->WithOSK(this, [this, event_id, result, resolved](gc::Space* space, osk::context::Context* ctx,
							   const osk::si_t& si, osk::ExecutionPointer& ep) {
		try {
			Game* game = g_engine ? g_engine->GetGame() : nullptr;
			osk::Value* value = nullptr;
			// An empty string means that the host sent no resolved value, and the game then gets
			// null along with the result.
			if (!resolved.empty()) {
				types::Buffer buffer(resolved);
				value = osk::Value::Unserialize(space, ctx, si, ep, &buffer, game);
			}
			if (game) {
				game->QueueEventResponse(event_id, result, value);
			}
		}
		catch (const std::exception& e) {
			DeferError(0, e.what());
		}
	});
}

}  // namespace connection
}  // namespace backend
}  // namespace game
