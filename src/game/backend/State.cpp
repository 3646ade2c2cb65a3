#include "game/backend/State.h"

#include <mutex>
#include <vector>

#include "game/backend/Game.h"
#include "game/backend/Player.h"
#include "game/backend/base/Base.h"
#include "game/backend/connection/Connection.h"
#include "game/backend/faction/FactionManager.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "gc/Reachable.h"
#include "gc/Space.h"
#include "osk/ExecutionPointer.h"
#include "osk/Types.h"
#include "osk/value/Object.h"
#include "types/Buffer.h"

namespace game {
namespace backend {

namespace {

const std::string STATE = "State";

// A faction that goes leaves the bases that have it.
void ReleaseFactionOfBases(State* state, const faction::Faction* faction) {
	for (uint64_t i = 0; i < state->slots->GetCount(); i++) {
		for (const auto& it : state->slots->GetSlot(i)->GetBases()) {
			if (it.second->m_faction == faction) {
				it.second->m_faction = nullptr;
			}
		}
	}
}

// A faction leaving the faction manager leaves the players and bases that
// chose it.
void ReleaseFaction(State* state, faction::Faction* faction) {
	for (Player* player : state->players) {
		if (player->GetFaction() == faction) {
			player->ClearFaction();
		}
	}
	for (uint64_t i = 0; i < state->slots->GetCount(); i++) {
		slot::Slot* slot = state->slots->GetSlot(i);
		if (slot->GetPlayer() && slot->GetPlayer()->GetFaction() == faction) {
			slot->GetPlayer()->ClearFaction();
		}
	}
	ReleaseFactionOfBases(state, faction);
}

}  // namespace

State::State(gc::Space* space, osk::context::Context* ctx, TORVIN* application)
	: osk::GCWrappable(space)
	, slots(new slot::Slots(this))
	, m_space(space)
	, m_ctx(ctx)
	, m_application(application)
	, fm(new faction::FactionManager()) {
	Player::RegisterValueSerializer();
	fm->SetOnRelease([this](faction::Faction* faction) { ReleaseFaction(this, faction); });
}

State::State(gc::Space* space, osk::context::Context* ctx, TORVIN* application, const std::string& prefix)
	: osk::GCWrappable(space)
	, settings(prefix)
	, slots(new slot::Slots(this))
	, m_space(space)
	, m_ctx(ctx)
	, m_application(application)
	, fm(new faction::FactionManager()) {
	Player::RegisterValueSerializer();
	fm->SetOnRelease([this](faction::Faction* faction) { ReleaseFaction(this, faction); });
}

State::~State() {
	Reset();
	// The seats go first: a faction released now has nobody to leave.
	fm->SetOnRelease({});
	delete slots;
	delete fm;
}

void State::Reset() {
	connection::Connection* connection = m_connection.load();
	if (connection && connection->IsConnected()) {
		// No "connection lost" handling follows a reset: the destructor of
		// the connection completes the disconnect.
		connection->m_on_disconnect = [] {};
		connection->Disconnect("");
	}
	UnlinkConnection();
	ForgetPlayersAndSlots();
	std::lock_guard guard(m_links_mutex);
	m_game = nullptr;
}

void State::SetGame(Game* game) {
	std::lock_guard guard(m_links_mutex);
	m_game = game;
}

void State::UnsetGame() {
	std::lock_guard guard(m_links_mutex);
	m_game = nullptr;
}

void State::SetConnection(connection::Connection* connection) {
	connection->SetState(this);
	std::lock_guard guard(m_links_mutex);
	m_connection = connection;
}

void State::DetachConnection() {
	UnlinkConnection();
}

bool State::IsMaster() const {
	const connection::Connection* connection = m_connection.load();
	return !connection || connection->IsServer();
}

bool State::IsSlave() const {
	const connection::Connection* connection = m_connection.load();
	return connection && connection->IsClient();
}

void State::Iterate() {
	if (!m_connection.load()) {
		return;
	}
	// The poll seats, unseats and deletes players, rewrites seats and
	// factions, and answers downloads from the world: no script runs
	// meanwhile.
	m_space->RunExclusive([this]() { Poll(); });
}

void State::IterateIfFree() {
	if (m_connection.load()) {
		m_space->TryRunExclusive([this]() { Poll(); });
	}
}

void State::Poll() {
	connection::Connection* connection = m_connection.load();
	if (connection && connection->IterateAndMaybeDelete(true)) {
		// The finished connection is left to the collector.
		UnlinkConnection();
		ForgetPlayersAndSlots();
	}
}

void State::AddPlayer(Player* player) {
	Log("adding player: " + player->GetPlayerName());
	// A faction the player read from a peer goes with it; the bases of its
	// seat may have it.
	player->SetOnReleaseFaction(
		[this](const faction::Faction* faction) { ReleaseFactionOfBases(this, faction); });
	std::lock_guard guard(m_links_mutex);
	players.insert(player);
}

void State::RemovePlayer(Player* player) {
	Log("removing player: " + player->GetPlayerName());
	std::lock_guard guard(m_links_mutex);
	players.erase(player);
}

void State::AddCIDSlot(uint32_t cid, size_t slot_index) {
	Log("adding CID " + std::to_string(cid) + " for slot " + std::to_string(slot_index));
	cid_slots[cid] = slot_index;
}

void State::RemoveCIDSlot(uint32_t cid) {
	Log("removing CID " + std::to_string(cid));
	cid_slots.erase(cid);
}

void State::WithOSK(
	gc::Object* root, const osk_f_t& f, const std::function<void()>& on_done, bool unused_flag) {
	m_space->Accumulate(
		root,
		[this, f]() {
			const osk::si_t si;
			osk::ExecutionPointer ep;
			f(m_space, m_ctx, si, ep);
		},
		on_done, unused_flag);
}

osk::Value* State::TriggerObject(
	osk::Wrappable* object, const std::string& event_name, const osk::Wrappable::f_args_t& f_args) {
	// What the application's own trigger does (the object's trigger in the
	// application's space and context, without a position, stack or
	// expected result type) but in no accumulation of its own: every caller
	// already runs in script work of the space, which the values made here
	// belong to.
	const osk::si_t si;
	osk::ExecutionPointer ep;
	return object->Trigger(m_space, m_ctx, si, ep, event_name, f_args);
}

types::Buffer State::SerializeSettingsAndFactions() const {
	types::Buffer buf;
	buf.WriteString(settings.global.Serialize().ToString());
	buf.WriteString(fm->Serialize().ToString());
	return buf;
}

void State::UnserializeSettingsAndFactions(types::Buffer* buf) {
	types::Buffer settings_buf(buf->ReadString());
	settings.global.Unserialize(settings_buf);
	types::Buffer factions_buf(buf->ReadString());
	fm->Unserialize(factions_buf);
}

osk::Value* State::Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	// Wrapped without a setter: scripts cannot replace the member.
	return new osk::value::Object(
		space, ctx, si, ep, { { "fm", fm->Wrap(space, ctx, si, ep) } }, STATE, static_cast<osk::Wrappable*>(this));
}

void State::GetReachableObjects(gc::Reachable& reachable) {
	osk::GCWrappable::GetReachableObjects(reachable);
	std::lock_guard guard(m_links_mutex);
	// Visit skips what is marked already, and null.
	reachable.Visit(m_game);
	reachable.Visit(m_connection.load());
	// Players live outside every space: their handlers are marked here, under
	// the lock, so no player goes while it is marked.
	for (auto* player : players) {
		player->GetReachableObjects(reachable);
	}
}

void State::ForgetPlayersAndSlots() {
	players_t gone;
	{
		std::lock_guard guard(m_links_mutex);
		gone.swap(players);
	}
	for (auto* player : gone) {
		delete player;
	}
	slots->Clear();
	cid_slots.clear();
}

void State::UnlinkConnection() {
	std::lock_guard guard(m_links_mutex);
	if (connection::Connection* connection = m_connection.exchange(nullptr)) {
		connection->SetState(nullptr);
	}
}

}  // namespace backend
}  // namespace game
