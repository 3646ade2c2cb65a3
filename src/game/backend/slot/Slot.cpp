#include "game/backend/slot/Slot.h"

#include <stdexcept>

#include "game/backend/Player.h"
#include "game/backend/State.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/value/Undefined.h"
#include "types/Buffer.h"

namespace game {
namespace backend {
namespace slot {

namespace {

// Account ids are seat credentials: logs show only their start.
std::string Shortened(const std::string& tvid) {
	constexpr size_t kShown = 8;
	return tvid.size() <= kShown ? tvid : tvid.substr(0, kShown) + "...";
}

}  // namespace

Slot::Slot(uint64_t index, backend::State* state)
	: m_index(index)
	, m_game_state(state) {}

Slot::~Slot() {
	// Unlinking the bases and destroying the choices join with the bases.
}

void Slot::SetPlayer(Player* player, int32_t cid, const std::string& remote_address) {
	if (m_slot_state != SS_PLAYER) {
		m_player = player;
		m_slot_state = SS_PLAYER;
		if (player) {
			player->SetSlot(this);
		}
	}
	m_cid = cid;
	m_remote_address = remote_address;
	m_player_flags = 0;
}

Player* Slot::UnsetPlayer() {
	Player* player = m_player;
	if (player) {
		player->SetSlot(nullptr);
	}
	m_player = nullptr;
	m_cid = 0;
	m_remote_address.clear();
	m_player_flags = 0;
	if (m_close_after_clear) {
		m_close_after_clear = false;
		m_slot_state = SS_CLOSED;
	} else {
		m_slot_state = SS_OPEN;
	}
	return player;
}

void Slot::SetLinkedTVID(const std::string& tvid) {
	Log("Linking TVID: " + Shortened(tvid));
	m_linked_tvid = tvid;
}

void Slot::UnsetLinkedTVID() {
	Log("Unlinking TVID: " + Shortened(m_linked_tvid));
	m_linked_tvid.clear();
}

void Slot::SetPlayerFlags(player_flag_t flags) {
	if (flags != m_player_flags) {
		m_player_flags = flags;
		Update();
	}
}

void Slot::SetPlayerFlag(player_flag_t flag) {
	if (!(m_player_flags & flag)) {
		m_player_flags |= flag;
		Update();
	}
}

void Slot::UnsetPlayerFlag(player_flag_t flag) {
	if (m_player_flags & flag) {
		m_player_flags &= static_cast<player_flag_t>(~flag);
		Update();
	}
}

void Slot::Update() {
	// "player_update" is raised on the game module's script object, which
	// joins with the game module.
}

void Slot::RemoveProductionChoice(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep, const std::string& name) {
	(void)space;
	const auto it = m_production_choices.find(name);
	if (it == m_production_choices.end()) {
		throw osk::Exception(osk::EC_GAME, "Production choice '" + name + "' is not defined", ctx, si, ep);
	}
	// Destroying the choice joins with the production classes.
	throw osk::Exception(osk::EC_GAME, "Production choices are not available yet", ctx, si, ep);
}

base::production::Production* Slot::FindProductionChoice(const std::string& name) const {
	const auto it = m_production_choices.find(name);
	return it == m_production_choices.end() ? nullptr : it->second;
}

double Slot::AddValue(const std::string& name, double delta) {
	return m_values[name] += delta;
}

double Slot::GetValue(const std::string& name) const {
	const auto it = m_values.find(name);
	return it == m_values.end() ? 0.0 : it->second;
}

types::Buffer Slot::Serialize() const {
	types::Buffer buf;
	buf.WriteInt(m_slot_state);
	if (m_slot_state == SS_PLAYER) {
		// A seat taken without a player object is written with an empty
		// player form, so the peer's reader stays in step.
		buf.WriteString(
			m_player ? m_player->Serialize().ToString()
					 : Player("", Player::PR_NONE, nullptr, "").Serialize().ToString());
		buf.WriteInt(m_player_flags);
	}
	buf.WriteString(m_linked_tvid);
	buf.WriteInt(static_cast<int64_t>(m_production_choice_order.size()));
	return buf;
}

void Slot::Unserialize(types::Buffer& buf) {
	const int64_t state = buf.ReadInt();
	if (state != SS_CLOSED && state != SS_OPEN && state != SS_PLAYER) {
		throw std::runtime_error("invalid slot state: " + std::to_string(state));
	}
	m_slot_state = static_cast<slot_state_t>(state);
	if (m_slot_state != SS_PLAYER && m_player) {
		// The form carries no player: the seat lets go of the one it had,
		// which stays with the state.
		m_player->SetSlot(nullptr);
		m_player = nullptr;
	}
	if (m_slot_state == SS_PLAYER) {
		types::Buffer player_buf(buf.ReadString());
		if (m_player) {
			m_player->Unserialize(player_buf);
		} else {
			auto* player = new Player(player_buf);
			// The state owns every player, so a player learned from a peer
			// goes when the state forgets its players.
			if (m_game_state) {
				m_game_state->AddPlayer(player);
			}
			m_player = player;
			m_player->SetSlot(this);
		}
		const int64_t flags = buf.ReadInt();
		if (flags < 0 || flags > 0xff) {
			throw std::runtime_error("invalid player flags: " + std::to_string(flags));
		}
		m_player_flags = static_cast<player_flag_t>(flags);
	}
	m_linked_tvid = buf.ReadString();
	const int64_t count = buf.ReadInt();
	if (count != 0) {
		// Reading choices joins with the production classes.
		throw std::runtime_error("production choices cannot be read yet");
	}
}

osk::Value* Slot::Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (!m_player) {
		return new osk::value::Undefined(space);
	}
	return m_player->Wrap(space, ctx, si, ep);
}

}  // namespace slot
}  // namespace backend
}  // namespace game
