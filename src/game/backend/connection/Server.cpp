/*
 * Runs the host's side of a multiplayer game: it admits clients to seats, keeps the authoritative
 * record of those seats and relays chat, settings and game events between players. Network events
 * enter through ProcessEvent, packets go on to a handler per type, and a client must authenticate
 * into a seat before chat, slot updates, downloads or game events are accepted from it. Outgoing
 * packets pass through Send, which queues them in a per-client outbox while held data waits there,
 * so order is kept; OnPoll drains those outboxes. Work for the script context goes through
 * WithOSK, and its results come back as deferred errors or pending responses handled by a later
 * poll.
 */
#include "game/backend/connection/Server.h"

#include <algorithm>
#include <stdexcept>

#include "engine/Engine.h"
#include "game/backend/Account.h"
#include "game/backend/Game.h"
#include "game/backend/Player.h"
#include "game/backend/State.h"
#include "game/backend/event/Event.h"
#include "game/backend/faction/Faction.h"
#include "game/backend/faction/FactionManager.h"
#include "game/backend/settings/LocalSettings.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "network/Network.h"
#include "osk/Value.h"
#include "osk/ValueSerializer.h"
#include "types/Buffer.h"
#include "types/Packet.h"

namespace game {
namespace backend {
namespace connection {

// Looked up by event name in SendGameEvents, and only in the lobby: relaying one of these to a
// client takes back every player's ready flag.
const std::unordered_set<std::string> Server::READY_RESET_EVENTS = { "game_settings", "select_faction" };

namespace {

using types::Packet;

// The returned reference points to one string per thread and is overwritten by the next call on
// that thread. Use it at once, and not twice in one expression.
const std::string& Short(const std::string& tvid) {
	static thread_local std::string shortened;
	shortened = Account::ShortTVID(tvid);
	return shortened;
}

}  // namespace

// Role 1 is what IsServer tests for. The clock is a replaceable function, and a steady one by
// default, so a change of the system time neither expires waiting clients early nor keeps them
// longer.
Server::Server(gc::Space* space, settings::LocalSettings* settings, network::Network* network)
	: Connection(space, 1, settings, network)
	, m_clock([]() { return std::chrono::steady_clock::now(); }) {}

Server::~Server() {
	m_download_states.clear();
	m_outboxes.clear();
	m_step_snapshot.reset();
	m_on_listen = nullptr;
	m_on_download_request = nullptr;
	m_on_download_events = nullptr;
	m_on_download_catch_up = nullptr;
}

void Server::ResetHandlers() {
	Connection::ResetHandlers();
	m_on_listen = nullptr;
	m_on_download_request = nullptr;
	m_on_download_events = nullptr;
	m_on_download_catch_up = nullptr;
	// A snapshot made by the old handler must not be served once another is installed. Downloads
	// already under way hold their own shared pointer to the data and are not cut short by this.
	m_step_snapshot.reset();
}

// True for the first call per seat, false for repeats until the seat is forgotten again: Listen
// clears all seats, while Authenticate and ClientDisconnect clear the one concerned.
bool Server::TakeJoinAnnouncement(size_t slot_num) {
	return m_announced_joins.insert(slot_num).second;
}

// One polling step of the host: drop the shared snapshot, push held data, send the answers queued
// by the scripts' thread, then remove clients that took too long to authenticate.
void Server::OnPoll() {
	// A snapshot is shared only by the download requests handled within one poll. Releasing it
	// here frees the memory as soon as the last download using it ends.
	m_step_snapshot.reset();
	// The cids are copied first because SendHeld erases an outbox it has emptied, which would
	// invalidate an iterator over the map.
	std::vector<uint32_t> holding;
	holding.reserve(m_outboxes.size());
	for (const auto& it : m_outboxes) {
		holding.push_back(it.first);
	}
	for (const uint32_t cid : holding) {
		SendHeld(cid);
	}
	// Swapping the list out keeps the lock short: sending happens without it, so a script thread
	// adding an answer never waits for the network.
	std::vector<std::pair<size_t, std::shared_ptr<Packet>>> responses;
	{
		std::lock_guard guard(m_pending_responses_mutex);
		responses.swap(m_pending_responses);
	}
	for (const auto& response : responses) {
		SendResponse(response.first, *response.second);
	}
	if (m_unauthenticated.empty()) {
		return;
	}
	const auto now = m_clock();
	// Collected first and kicked afterwards, since Kick erases from the very map this loop walks.
	std::vector<uint32_t> late;
	for (const auto& it : m_unauthenticated) {
		if (now - it.second.since >= AUTHENTICATION_TIMEOUT) {
			late.push_back(it.first);
		}
	}
	for (const uint32_t cid : late) {
		Log("Client " + std::to_string(cid) + " did not authenticate within " +
			std::to_string(AUTHENTICATION_TIMEOUT.count()) + " seconds, disconnecting");
		Kick(cid, "Authentication timed out");
	}
}

// Gives the serialized seat with its linked tvid blanked, for sending to clients, so that no
// player learns another's tvid. It depends on the field order of Slot::Serialize: an item added
// there before the tvid must be added here too, or the wrong item would be blanked.
std::string Server::PublicSlotForm(const slot::Slot* slot) {
	// The form is: state, [player, flags], tvid, then the choices; the tvid
	// item is written empty and everything after it copied as it is.
	const std::string full = slot->Serialize().ToString();
	types::Buffer in(full);
	types::Buffer out;
	const int64_t state = in.ReadInt();
	out.WriteInt(state);
	if (state == slot::Slot::SS_PLAYER) {
		out.WriteString(in.ReadString());
		out.WriteInt(in.ReadInt());
	}
	// The tvid is read only to move the read position past it; the position then marks where the
	// untouched remainder of the original string starts.
	in.ReadString();
	out.WriteString("");
	return out.ToString() + full.substr(in.GetReadPosition());
}

// Writes the seat count and then each seat's public form as one string.
std::string Server::PublicSlotsForm(const slot::Slots* slots) {
	types::Buffer out;
	out.WriteInt(static_cast<int64_t>(slots->GetCount()));
	for (const auto* slot : slots->GetSlots()) {
		out.WriteString(PublicSlotForm(slot));
	}
	return out.ToString();
}

// Sends directly while the client has no outbox, else appends to it. The packet is copied into the
// queue, so callers may pass a local one. A call may also give the client up, erasing its outbox,
// so keep no reference to an outbox across it.
void Server::Send(const Packet& packet, uint32_t cid) {
	const auto it = m_outboxes.find(cid);
	if (it == m_outboxes.end()) {
		m_network->MT_SendPacket(packet, cid);
		return;
	}
	// Behind what waits already, so that the client gets everything in the
	// order it was sent.
	auto& box = it->second;
	// Each packet counts as its two strings plus a flat 64 bytes: one with 100 bytes in str and an
	// empty str2 adds 164. The flat part makes even empty packets count towards the limit.
	box.held += packet.str.size() + packet.str2.size() + 64;
	if (box.held > MAX_HELD_BYTES) {
		Log("Client " + std::to_string(cid) + " reads nothing, " + std::to_string(box.held) +
			" bytes wait for it, disconnecting");
		// This erase also destroys what box refers to, so box must not be used after it.
		m_outboxes.erase(it);
		IgnoreCid(cid);
		m_network->MT_DisconnectClient(cid);
		return;
	}
	outgoing_t entry;
	entry.packet = std::make_shared<const Packet>(packet);
	box.entries.push_back(std::move(entry));
}

// Queues a list of serialized events for one client and creates its outbox if there is none, which
// makes later Send calls queue behind it. The list is shared, not copied, and is not counted in
// held, so MAX_HELD_BYTES limits only the packets waiting. Empty lists are refused because
// SendHeld reads an entry's first event without checking.
void Server::Hold(uint32_t cid, std::shared_ptr<const std::vector<std::string>> events) {
	if (!events || events->empty()) {
		return;
	}
	outgoing_t entry;
	entry.events = std::move(events);
	m_outboxes[cid].entries.push_back(std::move(entry));
}

// Moves queued entries to the network until the outbox is empty or the client has MAX_UNSENT_BYTES
// or more unsent; the rest waits for the next poll. This keeps a slow reader from having a whole
// catch-up buffered in the network module at once.
void Server::SendHeld(uint32_t cid) {
	const auto it = m_outboxes.find(cid);
	if (it == m_outboxes.end()) {
		return;
	}
	auto& box = it->second;
	while (!box.entries.empty() && m_network->GetUnsentBytes(cid) < MAX_UNSENT_BYTES) {
		auto& entry = box.entries.front();
		if (entry.packet) {
			m_network->MT_SendPacket(*entry.packet, cid);
			// Takes off what Send added for this packet; the min keeps the unsigned counter from
			// wrapping below zero.
			box.held -= std::min(box.held, entry.packet->str.size() + entry.packet->str2.size() + 64);
			box.entries.pop_front();
			continue;
		}
		// An event list goes out one event per packet, wrapped just as SendGameEvents wraps a live
		// event, so the client needs no second format. The next index remembers the place when the
		// loop stops halfway through a list.
		types::Buffer buffer;
		buffer.WriteString((*entry.events)[entry.next++]);
		Packet packet(Packet::PT_GAME_EVENTS);
		packet.str = buffer.ToString();
		m_network->MT_SendPacket(packet, cid);
		if (entry.next >= entry.events->size()) {
			box.entries.pop_front();
		}
	}
	if (box.entries.empty()) {
		// Removing the empty outbox is what switches Send back to the direct route.
		m_outboxes.erase(it);
	}
}

// Finds the seat a cid holds, or null without a game state, for an unknown cid or for a seat index
// beyond the current count. slot_num is written only on success. Cid 0 resolves to the host's own
// seat, which is why the packet handlers reject it separately.
slot::Slot* Server::SlotOfCid(uint32_t cid, size_t* slot_num) const {
	if (!m_backend_state) {
		return nullptr;
	}
	const auto& cid_slots = m_backend_state->GetCIDSlots();
	const auto it = cid_slots.find(cid);
	if (it == cid_slots.end() || it->second >= m_backend_state->slots->GetCount()) {
		return nullptr;
	}
	if (slot_num) {
		*slot_num = it->second;
	}
	return m_backend_state->slots->GetSlot(it->second);
}

void Server::ProcessEvent(const network::Event& event) {
	Connection::ProcessEvent(event);
	if (!m_backend_state) {
		// Only the destructor's polls get here; nothing is left to serve.
		return;
	}
	switch (event.type) {
		case network::Event::ET_LISTEN:
			Listen(event);
			break;
		case network::Event::ET_CLIENT_CONNECT:
			ClientConnect(event);
			break;
		case network::Event::ET_CLIENT_DISCONNECT:
			ClientDisconnect(event);
			break;
		case network::Event::ET_PACKET: {
			// Truncated or malformed packets make the reader throw, here or further down in a
			// handler that parses packet.str. Either way the sender is treated as breaking the
			// protocol and the host goes on.
			try {
				types::Buffer buffer(event.data);
				Packet packet(Packet::PT_NONE);
				packet.Unserialize(buffer);
				ProcessPacket(event, packet);
			}
			catch (const std::runtime_error& e) {
				ProtocolError(event.cid, e.what());
			}
			break;
		}
		case network::Event::ET_ERROR:
			ProtocolError(event.cid, event.data);
			break;
		default:
			Log("WARNING: invalid event type from client " + std::to_string(event.cid) + " : " +
				std::to_string(static_cast<int32_t>(event.type)));
	}
}

// Sets up the lobby once the network module listens. The host takes seat 0 under cid 0, and the
// handlers run before OnOpen, so the script's open callback finds the seats and settings ready.
void Server::Listen(const network::Event& event) {
	m_game_state = GS_LOBBY;
	Log("Listening");
	m_backend_state->settings.global.Initialize();
	m_backend_state->slots->Resize(7);
	m_player = new Player(m_settings->player_name, Player::PR_HOST, nullptr,
		m_backend_state->settings.global.rules.GetDefaultDifficultyLevel());
	m_backend_state->AddPlayer(m_player);
	m_slot_num = 0;
	m_backend_state->AddCIDSlot(0, 0);
	// Seats are numbered anew for this session, so announcements remembered from an earlier one
	// must not suppress new ones.
	m_announced_joins.clear();
	auto* slot = m_backend_state->slots->GetSlot(0);
	slot->SetPlayer(m_player, 0, event.address);
	slot->SetLinkedTVID(m_settings->account.GetTVID());
	if (m_on_listen) {
		m_on_listen();
	}
	if (m_on_global_settings_update) {
		m_on_global_settings_update();
	}
	TriggerPlayerEvent("player_join", m_player);
	OnOpen();
}

// Admits a connection as far as the authentication request: banned addresses are told so and
// kicked, and a crowd of waiting connections is limited in total and per address. No seat is given
// here.
void Server::ClientConnect(const network::Event& event) {
	Log("Client " + std::to_string(event.cid) + " connected");
	if (m_settings->banned_addresses.count(event.address)) {
		Kick(event.cid, "You are banned");
		return;
	}
	// A flood of connections that never authenticate must not pile up, nor
	// may one address keep everybody else out.
	if (!m_unauthenticated.count(event.cid)) {
		size_t from_address = 0;
		for (const auto& it : m_unauthenticated) {
			from_address += it.second.address == event.address;
		}
		std::string crowd;
		if (m_unauthenticated.size() >= MAX_UNAUTHENTICATED) {
			crowd = "Too many connections waiting for authentication (" + std::to_string(MAX_UNAUTHENTICATED) + ")";
		}
		else if (from_address >= MAX_UNAUTHENTICATED_PER_ADDRESS) {
			crowd = "Too many connections from " + event.address + " waiting for authentication (" +
				std::to_string(MAX_UNAUTHENTICATED_PER_ADDRESS) + ")";
		}
		if (!crowd.empty()) {
			Log(crowd + ", closing cid " + std::to_string(event.cid));
			// Unlike a banned client, a surplus one is closed without a kick packet.
			IgnoreCid(event.cid);
			m_network->MT_DisconnectClient(event.cid);
			return;
		}
	}
	m_unauthenticated[event.cid] = { m_clock(), event.address };
	Send(Packet(Packet::PT_REQUEST_AUTH), event.cid);
}

// Cleans up after a client that left. In the lobby its seat is emptied and unlinked; in a game the
// seat keeps both its player and tvid, so that Authenticate can give it back when the same tvid
// returns.
void Server::ClientDisconnect(const network::Event& event) {
	const uint32_t cid = event.cid;
	Log("Client " + std::to_string(cid) + " disconnected");
	m_unauthenticated.erase(cid);
	size_t slot_num = 0;
	slot::Slot* slot = SlotOfCid(cid, &slot_num);
	// The host's own seat (cid 0) is no network peer and never leaves.
	m_joining_cids.erase(cid);
	m_outboxes.erase(cid);
	if (!slot || cid == 0) {
		m_download_states.erase(cid);
		return;
	}
	// The cid mapping goes first, so a late lookup of this cid finds no seat. The slot pointer
	// taken above stays usable for the updates below.
	m_backend_state->RemoveCIDSlot(cid);
	// Taken before UnsetPlayer empties the seat, because the leave event below still needs the
	// player.
	Player* player = slot->GetPlayer();
	Player* removed = nullptr;
	const bool lobby = m_game_state.load() == GS_LOBBY;
	if (lobby) {
		removed = slot->UnsetPlayer();
		if (removed) {
			m_backend_state->RemovePlayer(removed);
		}
		slot->UnsetLinkedTVID();
	}
	else if (player) {
		player->Disconnect();
		// Gone mid-turn, it must not hold up the others' turn.
		m_backend_state->WithOSK(this, [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
										   osk::ExecutionPointer& ep) {
			Game* game = g_engine ? g_engine->GetGame() : nullptr;
			if (m_backend_state && game) {
				game->CompleteAbsentTurns(space, ctx, si, ep);
			}
		});
	}
	// Sent after the seat has changed, so the others receive its new state; the leaving cid is
	// skipped.
	SendSlotUpdate(slot_num, slot, cid);
	m_download_states.erase(cid);
	m_announced_joins.erase(slot_num);
	if (lobby) {
		ClearReadyFlags();
	}
	if (player) {
		TriggerPlayerEvent("player_leave", player);
	}
	// Deleted last: player points to the same object in the lobby, and TriggerPlayerEvent copies
	// it before this. Outside the lobby removed is null and the player lives on in its seat.
	delete removed;
}

void Server::ProcessPacket(const network::Event& event, const Packet& packet) {
	const uint32_t cid = event.cid;
	switch (packet.type) {
		case Packet::PT_AUTH:
			Authenticate(event, packet);
			break;
		case Packet::PT_UPDATE_SLOT:
		case Packet::PT_UPDATE_FLAGS:
			SlotOrFlagsUpdate(cid, packet);
			break;
		case Packet::PT_MESSAGE:
			Chat(cid, packet);
			break;
		case Packet::PT_DOWNLOAD_REQUEST:
			DownloadRequest(cid);
			break;
		case Packet::PT_DOWNLOAD_NEXT_CHUNK_REQUEST:
			NextChunkRequest(cid, packet);
			break;
		case Packet::PT_GAME_EVENTS:
			GameEvents(event, packet);
			break;
		default:
			Log("WARNING: invalid packet type from client " + std::to_string(cid) + " : " +
				std::to_string(static_cast<unsigned>(packet.type)));
	}
}

// Turns a waiting connection into a seated player. In the lobby the first open seat is taken and a
// new player made; in a game only the seat already linked to the sent tvid will do, and its
// existing player is reused. A refusal ends the connection before anything about the seats has
// changed.
void Server::Authenticate(const network::Event& event, const Packet& packet) {
	const uint32_t cid = event.cid;
	// Seated or closed below: either way no longer waiting.
	m_unauthenticated.erase(cid);
	const std::string& tvid = packet.vec.size() > 0 ? packet.vec[0] : std::string();
	const std::string& name = packet.vec.size() > 1 ? packet.vec[1] : std::string();
	if (tvid.empty() || name.empty() || packet.vec.size() != 2) {
		Log("Authentication from cid " + std::to_string(cid) + " failed, disconnecting");
		m_network->MT_DisconnectClient(cid);
		return;
	}
	if (name.size() > MAX_NAME_LENGTH) {
		Log("Player name from cid " + std::to_string(cid) + " is " + std::to_string(name.size()) +
			" bytes long, rejecting");
		Kick(cid, "Player name is too long (at most " + std::to_string(MAX_NAME_LENGTH) + " bytes)");
		return;
	}
	// Cid 0 is the host's own seat: no peer may claim it.
	if (cid == 0 || m_backend_state->GetCIDSlots().count(cid)) {
		Log("Duplicate authentication from cid " + std::to_string(cid) + ", disconnecting");
		m_network->MT_DisconnectClient(cid);
		return;
	}
	Log("Got authentication from " + Short(tvid) + " (cid " + std::to_string(cid) + ") as '" + name + "'");

	const auto& slots = m_backend_state->slots->GetSlots();
	const bool lobby = m_game_state.load() == GS_LOBBY;
	slot::Slot* seat = nullptr;
	// Starts at 1 because seat 0 is the host's own.
	for (size_t i = 1; i < slots.size(); i++) {
		if (slots[i]->GetLinkedTVID() == tvid) {
			seat = slots[i];
			break;
		}
	}
	if (seat && seat->GetPlayer() && seat->GetPlayer()->IsConnected()) {
		Log("Duplicate connection from " + Short(tvid) + ", disconnecting");
		Kick(cid, "You are already connected");
		return;
	}
	// A linked seat in the lobby belongs to a player still seated there;
	// outside the lobby the seat must hold its player to be taken back.
	if (seat && (lobby || seat->GetState() != slot::Slot::SS_PLAYER || !seat->GetPlayer())) {
		seat = nullptr;
	}
	if (!seat) {
		if (lobby) {
			for (auto* slot : slots) {
				if (slot->GetState() == slot::Slot::SS_OPEN) {
					seat = slot;
					break;
				}
			}
			if (!seat) {
				Log("No free slots for player " + Short(tvid) + " (" + name + "), rejecting");
				Kick(cid, "Server is full!");
				return;
			}
		}
		else {
			Log(Short(tvid) + "is not part of the game, disconnecting");
			Kick(cid, "You are not player of this game");
			return;
		}
	}
	const size_t slot_num = seat->GetIndex();
	m_backend_state->AddCIDSlot(cid, slot_num);
	// A fresh arrival in this seat may be announced again, even if its previous holder already
	// was.
	m_announced_joins.erase(slot_num);
	Player* player;
	if (lobby) {
		// A newcomer changes who is playing, so everybody has to confirm readiness again. This is
		// done before the new player is seated, so the updates go to those already there.
		ClearReadyFlags();
		player = new Player(name, Player::PR_CLIENT, nullptr, m_backend_state->settings.global.rules.GetDefaultDifficultyLevel());
		m_backend_state->AddPlayer(player);
		seat->SetLinkedTVID(tvid);
	}
	else {
		// The name sent on a return is not used: the player keeps the one the game knows.
		player = seat->GetPlayer();
	}
	seat->SetPlayer(player, static_cast<int32_t>(cid), event.address);
	player->Connect();
	if (!lobby) {
		// Back in the turn that was ended on its behalf, it plays it itself.
		m_backend_state->WithOSK(this, [this, slot_num](gc::Space* space, osk::context::Context* ctx,
										   const osk::si_t& si, osk::ExecutionPointer& ep) {
			Game* game = g_engine ? g_engine->GetGame() : nullptr;
			if (m_backend_state && game) {
				game->ReturnTurn(slot_num, space, ctx, si, ep);
			}
		});
	}
	// The client first learns the seats and its own number among them, then the game state and the
	// settings. The others get just the changed seat; the client is skipped there because its list
	// already holds it.
	SendPlayersListTo(cid, slot_num);
	SendGameStateTo(cid);
	SendGlobalSettingsTo(cid);
	SendSlotUpdate(slot_num, seat, cid);
	TriggerPlayerEvent("player_join", player);
}

// Handles a client's change to its own seat. The seat is found through the sender's cid, never
// from a number in the packet, so a client cannot address another's seat.
void Server::SlotOrFlagsUpdate(uint32_t cid, const Packet& packet) {
	size_t slot_num = 0;
	slot::Slot* slot = SlotOfCid(cid, &slot_num);
	if (!slot || cid == 0) {
		ProtocolError(cid, "slot index mismatch");
		return;
	}
	if (slot->GetState() != slot::Slot::SS_PLAYER) {
		ProtocolError(cid, "slot state mismatch");
		return;
	}
	const uint8_t old_flags = slot->GetPlayerFlags();
	// A player says whether it is ready; its game says it took the world in,
	// once the lobby is left: before, the game's flags of its seat stay as
	// the host holds them.
	const slot::Slot::player_flag_t settable =
		m_game_state.load() == GS_LOBBY ? slot::Slot::PF_READY : slot::Slot::PF_ALL;
	if (packet.type == Packet::PT_UPDATE_FLAGS) {
		Log("Got flags update from " + std::to_string(cid));
		const auto sent = slot::Slot::ReadPlayerFlags(packet.num2);
		slot->SetPlayerFlags(slot::Slot::TakePlayerFlags(old_flags, sent, settable));
		SendFlagsUpdate(slot_num, slot, cid);
	}
	else {
		Log("Got slot update from " + std::to_string(cid));
		const bool was_ready = slot->HasPlayerFlag(slot::Slot::PF_READY);
		// The host keeps its record of the seat: from the client's form it
		// takes only what a player chooses in the lobby (faction, difficulty
		// level) and the flags. The name, role, linked tvid and production
		// choices stay the host's.
		types::Buffer form(packet.str);
		if (form.ReadInt() != slot::Slot::SS_PLAYER) {
			ProtocolError(cid, "slot state mismatch");
			return;
		}
		Player* player = slot->GetPlayer();
		types::Buffer player_form(form.ReadString());
		// A throwaway player, parsed only to read the choices from it; the host's own object is
		// updated below.
		const Player chosen(player_form);
		if (!player || chosen.GetRole() != player->GetRole()) {
			ProtocolError(cid, "slot player role mismatch");
			return;
		}
		const uint8_t flags = slot::Slot::TakePlayerFlags(old_flags, slot::Slot::ReadPlayerFlags(form.ReadInt()), settable);
		faction::Faction* faction = player->GetFaction();
		std::string difficulty_level = player->GetDifficultyLevel();
		if (m_game_state.load() == GS_LOBBY) {
			faction = nullptr;
			if (const faction::Faction* named = chosen.GetFaction()) {
				// Looked up by id among the host's factions, so the player points to the host's
				// object and not to one that came with the parsed form. No faction in the form
				// clears the choice, while an unknown id is a protocol error.
				faction = m_backend_state->GetFM()->Get(named->id);
				if (!faction) {
					ProtocolError(cid, "unknown faction: " + named->id);
					return;
				}
			}
			// An unknown difficulty level is passed over and the current one kept, unlike an
			// unknown faction, which gets the client kicked.
			if (m_backend_state->settings.global.rules.GetDifficultyLevelIds().count(chosen.GetDifficultyLevel())) {
				difficulty_level = chosen.GetDifficultyLevel();
			}
		}
		// Compared before the setters run, since afterwards both sides would be equal.
		const bool chose = faction != player->GetFaction() || difficulty_level != player->GetDifficultyLevel();
		player->SetFaction(faction);
		player->SetDifficultyLevel(difficulty_level);
		if (flags != slot->GetPlayerFlags()) {
			slot->SetPlayerFlags(flags);
		}
		else if (chose) {
			slot->Update();
		}
		// A seat that was ready may be changed only by an update that also withdraws the ready
		// flag; one that leaves it ready counts as a protocol error.
		if (was_ready && slot->HasPlayerFlag(slot::Slot::PF_READY)) {
			ProtocolError(cid, "slot update while ready");
			return;
		}
		SendSlotUpdate(slot_num, slot, cid);
		if (m_on_slot_update) {
			m_on_slot_update(slot_num, slot);
		}
	}
	if (m_on_flags_update) {
		m_on_flags_update(slot_num, slot, old_flags, slot->GetPlayerFlags());
	}
}

// Relays a chat line to everyone, the sender included, under the name the host holds for the seat.
// Too long a line, measured in bytes, brings the sender a refusal but does not cost it the
// connection.
void Server::Chat(uint32_t cid, const Packet& packet) {
	// An overlong line is neither logged nor shown.
	const bool too_long = packet.str.size() > MAX_CHAT_LENGTH;
	Log("Got chat message from " + std::to_string(cid) +
		(too_long ? " (" + std::to_string(packet.str.size()) + " bytes, refused)" : ": " + packet.str));
	slot::Slot* slot = SlotOfCid(cid);
	if (!slot || cid == 0 || !slot->GetPlayer()) {
		ProtocolError(cid, "slot index mismatch");
		return;
	}
	if (too_long) {
		Packet refusal(Packet::PT_MESSAGE);
		refusal.str = "Chat message is too long (at most " + std::to_string(MAX_CHAT_LENGTH) + " bytes)";
		Send(refusal, cid);
		return;
	}
	GlobalMessage("<" + slot->GetPlayer()->GetPlayerName() + "> " + packet.str);
}

// Starts a world download. The client is sent the download events, then the header with the
// snapshot's size, then the catch-up; the snapshot itself follows in pieces that NextChunkRequest
// hands out.
void Server::DownloadRequest(uint32_t cid) {
	Log("Got download request from " + std::to_string(cid));
	// The world is for the players of the game: a connection that has not
	// taken a seat gets none of it.
	if (cid == 0 || !SlotOfCid(cid)) {
		ProtocolError(cid, "slot index mismatch");
		return;
	}
	// One download at a time: each request makes the host send the world's
	// events and its catch-up again, so one that does not wait for its
	// download to end would make it send them again and again for a few bytes.
	if (m_download_states.count(cid)) {
		ProtocolError(cid, "download already in progress");
		return;
	}
	Packet response(Packet::PT_DOWNLOAD_RESPONSE);
	if (m_on_download_request) {
		// What was batched so far goes out now, to the receivers it has now.
		FlushGameEvents();
		// A batch closed since the snapshot was made is not in it, and a
		// client that asks now would not get it: that one needs a new one.
		if (!m_step_snapshot || m_step_snapshot_batch != LastBatch()) {
			m_step_snapshot.reset();
			std::string snapshot = m_on_download_request();
			m_step_snapshot = std::make_shared<const std::string>(std::move(snapshot));
			// Read after the handler has run, because the host flushes again right before building
			// the snapshot. If that flush closes batch 6, 6 is stored: SendGameEvents then
			// withholds batches up to 6 from this client and sends it 7. Another request in the
			// same poll reuses the snapshot while 6 is still the last batch, and gets a new one
			// once 7 is closed.
			m_step_snapshot_batch = FlushedBatch();
		}
		if (m_on_download_events) {
			// Queued before the header, so that Send finds an outbox and places the header behind
			// these events.
			Hold(cid, std::make_shared<const std::vector<std::string>>(m_on_download_events()));
		}
		auto& state = m_download_states[cid];
		state.offset = 0;
		// Shared with other downloads of the same step, so several clients joining together cost
		// one copy of the world.
		state.data = m_step_snapshot;
		response.num = static_cast<int64_t>(state.data->size());
		if (m_game_state.load() != GS_LOBBY) {
			// Remembered only outside the lobby, where SendGameEvents withholds events from seats
			// that are not synced yet.
			m_joining_cids[cid] = m_step_snapshot_batch;
		}
	}
	else {
		Log("WARNING: download requested but no download handler was set, sending empty header");
		response.num = 0;
	}
	Send(response, cid);
	if (response.num > 0 && m_on_download_catch_up) {
		Hold(cid, m_on_download_catch_up());
	}
	// Starts sending right away instead of waiting for the next poll; it does nothing if no outbox
	// was created.
	SendHeld(cid);
}

// Hands out the next piece of a snapshot. Pieces must be asked for in order, each either
// m_chunk_size long or ending exactly at the end. With 40000 bytes and chunks of 16384 the offsets
// are 0, 16384 and 32768, and the last piece has 7232 bytes.
void Server::NextChunkRequest(uint32_t cid, const Packet& packet) {
	// A negative number from the client becomes a huge unsigned one and fails the range check
	// below.
	const uint64_t offset = static_cast<uint64_t>(packet.num1);
	const uint64_t size = static_cast<uint64_t>(packet.num2);
	Log("Got next chunk request from " + std::to_string(cid) + " ( offset=" + std::to_string(offset) +
		" size=" + std::to_string(size) + " )");
	const auto it = m_download_states.find(cid);
	if (it == m_download_states.end()) {
		ProtocolError(cid, "download not initialized");
		return;
	}
	auto& state = it->second;
	const uint64_t total = state.data->size();
	// Each term is checked apart, so that a huge size cannot wrap the sum.
	if (offset > total || size > total - offset) {
		ProtocolError(cid, "download offset overflow ( " + std::to_string(offset) + " + " + std::to_string(size) +
							   " >= " + std::to_string(total) + " )");
		return;
	}
	if (offset != state.offset) {
		ProtocolError(
			cid, "inconsistent download offset ( " + std::to_string(offset) + " != " + std::to_string(state.offset) + " )");
		return;
	}
	if (size != static_cast<uint64_t>(m_chunk_size) && offset + size != total) {
		ProtocolError(cid, "inconsistent download size ( ");
		return;
	}
	Packet chunk(Packet::PT_DOWNLOAD_NEXT_CHUNK_RESPONSE);
	chunk.num1 = static_cast<int64_t>(offset);
	chunk.num2 = static_cast<int64_t>(size);
	chunk.str = state.data->substr(offset, size);
	Send(chunk, cid);
	if (offset + size < total) {
		state.offset = offset + size;
	}
	else {
		Log("Snapshot was sent successfully to " + std::to_string(cid) + ", cleaning up");
		// Ends the download, after which DownloadRequest accepts a new one from this client.
		m_download_states.erase(it);
	}
}

// Takes in a game event from a seated client. The bytes are copied into a task for the script
// context, because reading an event needs that context; the task reports failures through
// DeferError, since the kick belongs to the game thread.
void Server::GameEvents(const network::Event& event, const Packet& packet) {
	const uint32_t cid = event.cid;
	// Only a seated player's events are read at all: a stranger's bytes never
	// reach the event reader.
	const slot::Slot* seat = SlotOfCid(cid);
	if (cid == 0 || !seat || seat->GetState() != slot::Slot::SS_PLAYER ||
		seat->GetCid() != static_cast<int32_t>(cid)) {
		ProtocolError(cid, "event caller slot mismatch");
		return;
	}
	const std::string data = packet.str;
	m_backend_state->WithOSK(
		this, [this, cid, data](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
				  osk::ExecutionPointer& ep) {
			// The game state may have been unlinked between queuing the task and running it.
			if (!m_backend_state) {
				return;
			}
			Game* game = g_engine ? g_engine->GetGame() : nullptr;
			try {
				types::Buffer outer(data);
				types::Buffer packed(outer.ReadString());
				event::Event* received =
					event::Event::Unserialize(game, event::Event::EO_CLIENT, space, ctx, si, ep, &packed);
				// The caller is a number written by the client, so it is checked for range first
				// and then against the seat's cid: a client may act only for its own seat.
				const uint64_t caller = received->GetCaller();
				if (caller >= m_backend_state->slots->GetCount()) {
					DeferError(cid, "event caller slot overflow");
					return;
				}
				const auto* slot = m_backend_state->slots->GetSlot(caller);
				if (slot->GetState() != slot::Slot::SS_PLAYER || slot->GetCid() != static_cast<int32_t>(cid)) {
					DeferError(cid, "event caller slot mismatch");
					return;
				}
				// Resolving is the host's alone: whatever the client put there
				// must not stand in for the host's own resolve step.
				received->SetResolved(nullptr);
				if (game) {
					game->QueueEvent(received);
				}
			}
			catch (const osk::ObjectNotFound& e) {
				// Sound bytes naming what the game removed meanwhile (a unit
				// killed while the order travelled): the event is refused, the
				// honest sender stays.
				RefuseStaleEvent(cid, data, e.what());
			}
			catch (const std::exception& e) {
				// A peer's bytes that do not read as an event end that peer,
				// never the host.
				DeferError(cid, e.what());
			}
		});
}

// Answers an event that could not be resolved with a failed result instead of a kick. Only the
// head is read again, id, name and caller in that order, since the rest names something that no
// longer exists. The caller passes the same seat checks as in GameEvents, so a bad sender gains
// nothing by also naming a missing object.
void Server::RefuseStaleEvent(uint32_t cid, const std::string& data, const std::string& reason) {
	std::string event_id;
	std::string event_name;
	int64_t caller = -1;
	try {
		// The head read once already.
		types::Buffer outer(data);
		types::Buffer packed(outer.ReadString());
		event_id = packed.ReadString();
		event_name = packed.ReadString();
		caller = packed.ReadInt();
	}
	catch (const std::exception& e) {
		DeferError(cid, e.what());
		return;
	}
	if (caller < 0 || static_cast<uint64_t>(caller) >= m_backend_state->slots->GetCount()) {
		DeferError(cid, "event caller slot overflow");
		return;
	}
	const auto* slot = m_backend_state->slots->GetSlot(static_cast<uint64_t>(caller));
	if (slot->GetState() != slot::Slot::SS_PLAYER || slot->GetCid() != static_cast<int32_t>(cid)) {
		DeferError(cid, "event caller slot mismatch");
		return;
	}
	Log("Event rejected: " + reason + " (event '" + event_name + "' from cid " + std::to_string(cid) + ")");
	SendGameEventResponse(static_cast<size_t>(caller), event_id, false, nullptr);
}

void Server::HandleDeferredError(uint32_t cid, const std::string& text) {
	ProtocolError(cid, text);
}

// Relays one closed batch to each connected client. An event is not returned to the client that
// caused it, and in a running game a client that is not synced gets only what its snapshot cannot
// contain.
void Server::SendGameEvents(const std::vector<game_event_t>& game_events) {
	if (!m_backend_state) {
		return;
	}
	bool clear_ready = false;
	const bool lobby = m_game_state.load() == GS_LOBBY;
	const uint64_t slot_count = m_backend_state->slots->GetCount();
	Broadcast([&](uint32_t cid) {
		const slot::Slot* receiver = SlotOfCid(cid);
		for (const auto& entry : game_events) {
			if (lobby && READY_RESET_EVENTS.count(entry.event_name)) {
				clear_ready = true;
			}
			if (entry.caller_slot < slot_count &&
				m_backend_state->slots->GetSlot(entry.caller_slot)->GetCid() == static_cast<int32_t>(cid)) {
				continue;
			}
			if (!lobby && !receiver) {
				continue;
			}
			if (!lobby && !receiver->HasPlayerFlag(slot::Slot::PF_GAME_SYNCED)) {
				const auto joining = m_joining_cids.find(cid);
				// Without a download on record there is no world to apply the event to. With one,
				// batches up to the recorded number are already in the snapshot and would be
				// applied twice: for a snapshot at batch 6, batch 6 is skipped and batch 7 sent.
				if (joining == m_joining_cids.end() || SendingBatch() <= joining->second) {
					continue;
				}
			}
			types::Buffer buffer;
			buffer.WriteString(entry.serialized_event);
			Packet packet(Packet::PT_GAME_EVENTS);
			packet.str = buffer.ToString();
			Send(packet, cid);
		}
	});
	// Done after the broadcast, so clients see the event before the ready flags it resets, and the
	// flags are cleared once however many events asked for it.
	if (clear_ready) {
		ClearReadyFlags();
	}
}

// Tells the player of a seat whether its event was accepted, with the resolved value if there is
// one. It may be called from the scripts' thread; the packet is then parked under the mutex and
// sent by the next OnPoll, as the outboxes have no lock of their own.
void Server::SendGameEventResponse(size_t slot_num, const std::string& event_id, bool result, osk::Value* resolved) {
	auto packet = std::make_shared<Packet>(Packet::PT_GAME_EVENT_RESPONSE);
	packet->str = event_id;
	packet->boolean = result;
	if (resolved) {
		// Serialized here, in the script context that owns the value.
		types::Buffer buffer;
		osk::Value::Serialize(&buffer, resolved);
		packet->str2 = buffer.ToString();
	}
	if (!OnPollingThread()) {
		std::lock_guard guard(m_pending_responses_mutex);
		m_pending_responses.emplace_back(slot_num, std::move(packet));
		return;
	}
	SendResponse(slot_num, *packet);
}

// The seat is turned into a cid only here, at the time of sending. A seat number out of range or a
// missing game state drops the answer silently.
void Server::SendResponse(size_t slot_num, const Packet& packet) {
	if (!m_backend_state || slot_num >= m_backend_state->slots->GetCount()) {
		return;
	}
	const auto* slot = m_backend_state->slots->GetSlot(slot_num);
	// The host's own events need no answer over the network.
	if (slot->GetCid() <= 0) {
		return;
	}
	Send(packet, static_cast<uint32_t>(slot->GetCid()));
}

// The detail goes to the host's log only; the client is told no more than the general reason.
void Server::ProtocolError(uint32_t cid, const std::string& text) {
	Log("Network protocol error (cid: " + std::to_string(cid) + "): " + text);
	Kick(cid, "Network protocol error");
}

// Sends the reason and then disconnects. With the outbox erased first, Send takes the direct
// route, so the reason cannot get stuck behind held data.
void Server::Kick(uint32_t cid, const std::string& reason) {
	Log("Kicking " + std::to_string(cid) + (reason.empty() ? "" : " (reason: " + reason + ")"));
	m_unauthenticated.erase(cid);
	IgnoreCid(cid);
	// The reason goes out at once, ahead of whatever waited for the client:
	// it is dropped next.
	m_outboxes.erase(cid);
	Packet packet(Packet::PT_KICK);
	packet.str = reason;
	Send(packet, cid);
	m_network->MT_DisconnectClient(cid);
}

// The seat is marked before the disconnect is started, so the mark is already there when the
// client's leaving is handled.
void Server::KickSlot(slot::Slot* slot, const std::string& reason) {
	slot->SetCloseAfterClear();
	Kick(static_cast<uint32_t>(slot->GetCid()), reason);
}

void Server::KickFromSlot(size_t slot_num, const std::string& reason) {
	if (m_backend_state && slot_num < m_backend_state->slots->GetCount()) {
		KickSlot(m_backend_state->slots->GetSlot(slot_num), reason);
	}
}

void Server::BanFromSlot(size_t slot_num, const std::string& reason) {
	if (!m_backend_state || slot_num >= m_backend_state->slots->GetCount()) {
		return;
	}
	auto* slot = m_backend_state->slots->GetSlot(slot_num);
	Log("Banning address: " + slot->GetRemoteAddress());
	// The ban is by network address and is what ClientConnect checks. It is recorded before the
	// kick, so a quick reconnect is already refused.
	m_settings->banned_addresses.insert(slot->GetRemoteAddress());
	KickSlot(slot, reason);
}

// Withdraws the ready flag from every seat that has it and tells the clients. It needs a linked
// game state, which its callers have checked.
void Server::ClearReadyFlags() {
	for (auto* slot : m_backend_state->slots->GetSlots()) {
		if (slot->GetState() != slot::Slot::SS_PLAYER || !slot->HasPlayerFlag(slot::Slot::PF_READY)) {
			continue;
		}
		Log("Clearing 'ready' flag of " + (slot->GetPlayer() ? slot->GetPlayer()->GetPlayerName() : std::string()));
		const uint8_t old_flags = slot->GetPlayerFlags();
		slot->UnsetPlayerFlag(slot::Slot::PF_READY);
		UpdateSlot(slot->GetIndex(), slot, true);
		if (m_on_flags_update) {
			// UpdateSlot passes the current flags as both old and new, so this call is the one
			// that shows the handler what changed.
			m_on_flags_update(slot->GetIndex(), slot, old_flags, slot->GetPlayerFlags());
		}
	}
}

// Calls f for each seat with a connected player behind a network peer. The host's seat has cid 0
// and is left out, so callers must serve the host themselves, as GlobalMessage does with
// m_on_message.
void Server::Broadcast(const std::function<void(uint32_t cid)>& f) {
	if (!m_backend_state) {
		return;
	}
	for (const auto* slot : m_backend_state->slots->GetSlots()) {
		if (slot->GetState() == slot::Slot::SS_PLAYER && slot->GetPlayer() && slot->GetPlayer()->IsConnected() &&
			slot->GetCid() > 0) {
			f(static_cast<uint32_t>(slot->GetCid()));
		}
	}
}

// Publishes a change the host made to a seat, to its own handlers as well as to the clients. The
// cast is needed because the handlers take a mutable slot.
void Server::UpdateSlot(size_t slot_num, const slot::Slot* slot, bool only_flags) {
	const uint8_t flags = slot->GetPlayerFlags();
	auto* mutable_slot = const_cast<slot::Slot*>(slot);
	if (only_flags) {
		if (m_on_flags_update) {
			m_on_flags_update(slot_num, mutable_slot, flags, flags);
		}
		SendFlagsUpdate(slot_num, slot);
	}
	else {
		if (m_on_slot_update) {
			m_on_slot_update(slot_num, mutable_slot);
		}
		SendSlotUpdate(slot_num, slot);
		if (m_on_flags_update) {
			m_on_flags_update(slot_num, mutable_slot, flags, flags);
		}
	}
}

void Server::Message(const std::string& message) {
	GlobalMessage("<" + (m_player ? m_player->GetPlayerName() : std::string()) + "> " + message);
}

void Server::SetGameState(game_state_t game_state) {
	// Stored before the broadcast, because SendGameStateTo reads the state from the member.
	m_game_state = game_state;
	Broadcast([this](uint32_t cid) { SendGameStateTo(cid); });
}

void Server::SendPlayersList() {
	Broadcast([this](uint32_t cid) { SendPlayersListTo(cid, 0); });
}

void Server::UpdateGameSettings() {
	Broadcast([this](uint32_t cid) { SendGlobalSettingsTo(cid); });
}

// Shows the line on the host first and then sends it to all connected clients, since Broadcast
// does not reach the host.
void Server::GlobalMessage(const std::string& message) {
	if (m_on_message) {
		m_on_message(message);
	}
	Packet packet(Packet::PT_MESSAGE);
	packet.str = message;
	Broadcast([this, &packet](uint32_t cid) { Send(packet, cid); });
}

// The packet is built once for all receivers, which works because the public form is the same for
// each. skip_cid leaves out a client that already knows of the change or is leaving.
void Server::SendSlotUpdate(size_t slot_num, const slot::Slot* slot, uint32_t skip_cid) {
	Packet packet(Packet::PT_SLOT_UPDATE);
	packet.num = static_cast<int64_t>(slot_num);
	packet.str = PublicSlotForm(slot);
	Broadcast([&](uint32_t cid) {
		if (cid != skip_cid) {
			Log("Sending slot update to " + std::to_string(cid));
			Send(packet, cid);
		}
	});
}

void Server::SendFlagsUpdate(size_t slot_num, const slot::Slot* slot, uint32_t skip_cid) {
	Packet packet(Packet::PT_FLAGS_UPDATE);
	packet.num1 = static_cast<int64_t>(slot_num);
	packet.num2 = slot->GetPlayerFlags();
	Broadcast([&](uint32_t cid) {
		if (cid != skip_cid) {
			Log("Sending flags update to " + std::to_string(cid));
			Send(packet, cid);
		}
	});
}

void Server::SendPlayersListTo(uint32_t cid, size_t slot_num) {
	Log("Sending players list to " + std::to_string(cid));
	Packet packet(Packet::PT_PLAYERS);
	packet.num = static_cast<int64_t>(slot_num);
	packet.str = PublicSlotsForm(m_backend_state->slots);
	Send(packet, cid);
}

void Server::SendGameStateTo(uint32_t cid) {
	const uint8_t game_state = m_game_state.load();
	Log("Sending game state change (" + std::to_string(game_state) + ") to " + std::to_string(cid));
	Packet packet(Packet::PT_GAME_STATE);
	packet.num1 = game_state;
	Send(packet, cid);
}

void Server::SendGlobalSettingsTo(uint32_t cid) {
	Log("Sending global settings to " + std::to_string(cid));
	Packet packet(Packet::PT_GLOBAL_SETTINGS);
	packet.str = m_backend_state->SerializeSettingsAndFactions().ToString();
	Send(packet, cid);
}

void Server::TriggerPlayerEvent(const std::string& event, const Player* player) {
	if (!m_backend_state) {
		return;
	}
	// The script event gets its own copy because the handler may run after the real player is
	// gone; ClientDisconnect deletes it right after this call. The copy is freed by the completion
	// callback, so it must live until the event is done.
	auto* copy = new Player(player);
	WTrigger(
		event,
		[copy](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			std::map<std::string, osk::Value*>& args) { args.emplace("player", copy->Wrap(space, ctx, si, ep)); },
		[copy]() { delete copy; });
}

}  // namespace connection
}  // namespace backend
}  // namespace game
