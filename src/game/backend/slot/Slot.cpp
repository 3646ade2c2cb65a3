#include "game/backend/slot/Slot.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "engine/Engine.h"
#include "game/backend/Game.h"
#include "game/backend/Player.h"
#include "game/backend/State.h"
#include "game/backend/base/Base.h"
#include "game/backend/base/BaseManager.h"
#include "game/backend/base/SpriteRender.h"
#include "game/backend/base/production/Custom.h"
#include "game/backend/base/production/Facility.h"
#include "game/backend/base/production/Production.h"
#include "game/backend/base/production/Unit.h"
#include "game/backend/unit/UnitManager.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "types/Buffer.h"

namespace game {
namespace backend {
namespace slot {

Slot::player_flag_t Slot::ReadPlayerFlags(const int64_t flags) {
	if (flags < 0 || (flags & ~static_cast<int64_t>(PF_ALL)) != 0) {
		throw std::runtime_error("invalid player flags: " + std::to_string(flags));
	}
	return static_cast<player_flag_t>(flags);
}

namespace {

// Account ids are seat credentials: logs show only their start.
std::string Shortened(const std::string& tvid) {
	constexpr size_t kShown = 8;
	return tvid.size() <= kShown ? tvid : tvid.substr(0, kShown) + "...";
}

// A property as it is (references are not followed), or null when absent.
osk::Value* Property(const std::map<std::string, osk::Value*>& data, const std::string& key) {
	const auto it = data.find(key);
	return it == data.end() ? nullptr : it->second;
}

bool IsString(const osk::Value* value) {
	return value && value->type == osk::Value::T_STRING;
}

const std::string& Text(const osk::Value* value) {
	return static_cast<const osk::value::String*>(value)->Text();
}

// The game whose managers and script object the seat uses.
Game* GameOf(backend::State* state) {
	Game* game = state ? state->GetGame() : nullptr;
	if (!game && g_engine) {
		game = g_engine->GetGame();
	}
	return game;
}

}  // namespace

struct Slot::alive_t {
	std::mutex mutex;
	Slot* slot;
};

Slot::Slot(uint64_t index, backend::State* state)
	: m_index(index)
	, m_game_state(state)
	, m_alive(std::make_shared<alive_t>()) {
	m_alive->slot = this;
}

Slot::~Slot() {
	{
		std::lock_guard guard(m_alive->mutex);
		m_alive->slot = nullptr;
	}
	// Neither the bases nor the player may keep pointing at a gone seat, nor
	// a base at a gone choice; nor at its player's faction, which is let go
	// of through the seats, so a base without one would keep it past its end.
	for (auto& it : m_bases) {
		it.second->m_owner = nullptr;
		it.second->m_production = nullptr;
		it.second->m_faction = nullptr;
	}
	if (m_player && m_player->GetSlot() == this) {
		m_player->SetSlot(nullptr);
	}
	for (auto& it : m_production_choices) {
		delete it.second;
	}
}

std::function<Slot*()> Slot::Finder() const {
	const std::shared_ptr<alive_t> alive = m_alive;
	return [alive]() {
		std::lock_guard guard(alive->mutex);
		return alive->slot;
	};
}

void Slot::LinkPlayer(Player* player) {
	std::lock_guard guard(m_alive->mutex);
	m_player = player;
}

void Slot::ForgetPlayer(const Player* player) {
	if (m_player == player) {
		LinkPlayer(nullptr);
	}
}

void Slot::SetPlayer(Player* player, int32_t cid, const std::string& remote_address) {
	if (m_slot_state != SS_PLAYER) {
		LinkPlayer(player);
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
	LinkPlayer(nullptr);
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
	if (!m_game_state) {
		return;
	}
	// The work may run after the seat is gone (a players list rebuilding
	// the slots, the end of a connection): it holds the seat's token, not
	// the seat.
	const std::shared_ptr<alive_t> alive = m_alive;
	m_game_state->WithOSK(
		m_game_state,
		[alive](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			Game* game = g_engine ? g_engine->GetGame() : nullptr;
			if (!game) {
				return;
			}
			{
				std::lock_guard guard(alive->mutex);
				if (!alive->slot) {
					return;
				}
			}
			// Nothing waits for this work: a handler's error is shown to the
			// player, it must not end the program.
			game->RunReported([&]() {
				game->Trigger(space, ctx, si, ep, "player_update",
					[alive](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
						osk::ExecutionPointer& ep, std::map<std::string, osk::Value*>& args) {
						// Seats and players go only in script work and in
						// exclusive work of the space, so the player stays
						// while this work wraps it; the token's lock is not
						// held meanwhile, as making objects takes the space's.
						Player* player = nullptr;
						{
							std::lock_guard guard(alive->mutex);
							player = alive->slot ? alive->slot->m_player : nullptr;
						}
						args.emplace("player",
							player ? player->Wrap(space, ctx, si, ep) : new osk::value::Undefined(space));
					});
			});
		},
		{}, false);
}

void Slot::AddProductionChoice(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep, const std::string& name, const std::map<std::string, osk::Value*>& data) {
	(void)space;
	const auto fail = [&](const std::string& reason) {
		throw osk::Exception(osk::EC_GAME, reason, ctx, si, ep);
	};
	if (m_production_choices.count(name)) {
		fail("Production choice '" + name + "' is already defined");
	}
	const osk::Value* type = Property(data, "type");
	if (!IsString(type)) {
		fail("Production choice data - type is not specified or is not a string");
	}
	std::string hint;
	if (const osk::Value* value = Property(data, "hint")) {
		if (!IsString(value)) {
			fail("Production choice data - hint is not string");
		}
		hint = Text(value);
	}
	std::string intent;
	if (const osk::Value* value = Property(data, "intent")) {
		if (!IsString(value)) {
			fail("Production choice data - intent is not string");
		}
		intent = Text(value);
	}
	Game* game = GameOf(m_game_state);
	std::unique_ptr<base::production::Production> choice;
	const std::string& kind = Text(type);
	if (kind == "facility") {
		const osk::Value* id = Property(data, "id");
		if (!IsString(id)) {
			fail("Production choice data - facility id is not specified or is not string");
		}
		// Without a base manager no facility is defined.
		std::shared_ptr<const base::FacilityDef> def =
			game && game->GetBM() ? game->GetBM()->ShareFacilityDef(Text(id)) : nullptr;
		if (!def) {
			fail("Production choice data - facility id not found: " + Text(id));
		}
		choice = std::make_unique<base::production::Facility>(name, def, hint, intent);
	} else if (kind == "unit") {
		const osk::Value* id = Property(data, "id");
		if (!IsString(id)) {
			fail("Production choice data - unit id is not specified or is not string");
		}
		// Without a unit manager no unit is defined.
		const unit::Def* def = game && game->GetUM() ? game->GetUM()->GetUnitDef(Text(id)) : nullptr;
		if (!def) {
			fail("Production choice data - unit id not found: " + Text(id));
		}
		choice = std::make_unique<base::production::Unit>(name, def);
	} else if (kind == "custom") {
		const osk::Value* render = Property(data, "render");
		if (!render || render->type != osk::Value::T_OBJECT) {
			fail("Production choice data - render is not specified or is not object");
		}
		const osk::Value* display_name = Property(data, "name");
		if (!IsString(display_name)) {
			fail("Production choice data -name is not specified or is not string");
		}
		const base::sprite_render_t sprite = base::sprite_render_t::FromObject(
			space, ctx, si, ep, static_cast<const osk::value::Object*>(render)->GetProperties());
		choice = std::make_unique<base::production::Custom>(name, sprite, Text(display_name), hint, intent);
	} else {
		fail("Unknown production choice type: " + kind);
	}
	InsertProductionChoice(name, choice.release());
}

void Slot::RemoveProductionChoice(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep, const std::string& name) {
	(void)space;
	const auto it = m_production_choices.find(name);
	if (it == m_production_choices.end()) {
		throw osk::Exception(osk::EC_GAME, "Production choice '" + name + "' is not defined", ctx, si, ep);
	}
	// A base producing it falls back to no choice rather than keep a freed one.
	for (auto& base : m_bases) {
		if (base.second->m_production == it->second) {
			base.second->m_production = nullptr;
			if (Game* game = GameOf(m_game_state); game && game->GetBM()) {
				game->GetBM()->QueueBaseUpdate(base.second);
			}
		}
	}
	delete it->second;
	m_production_choices.erase(it);
	m_production_choice_order.erase(
		std::find(m_production_choice_order.begin(), m_production_choice_order.end(), name));
}

void Slot::ReplaceProductionChoices(choice_list_t choices) {
	ClearProductionChoices();
	for (auto& [name, choice] : choices) {
		if (m_production_choices.count(name)) {
			throw std::runtime_error("production choice listed twice: " + name);
		}
		InsertProductionChoice(name, choice.release());
	}
}

void Slot::InsertProductionChoice(const std::string& name, base::production::Production* choice) {
	m_production_choices.emplace(name, choice);
	m_production_choice_order.push_back(name);
}

void Slot::ClearGameData() {
	ClearProductionChoices();
	m_values.clear();
}

void Slot::ClearProductionChoices() {
	// The bases' productions point into the choices.
	for (auto& it : m_bases) {
		it.second->m_production = nullptr;
	}
	for (auto& it : m_production_choices) {
		delete it.second;
	}
	m_production_choices.clear();
	m_production_choice_order.clear();
}

base::production::Production* Slot::FindProductionChoice(const std::string& name) const {
	const auto it = m_production_choices.find(name);
	return it == m_production_choices.end() ? nullptr : it->second;
}

void Slot::AddBase(base::Base* base) {
	m_bases.emplace(base->m_id, base);
}

void Slot::RemoveBase(base::Base* base) {
	m_bases.erase(base->m_id);
}

double Slot::AddValue(const std::string& name, double delta) {
	return m_values[name] += delta;
}

double Slot::GetValue(const std::string& name) const {
	const auto it = m_values.find(name);
	return it == m_values.end() ? 0.0 : it->second;
}

void Slot::SetValue(const std::string& name, double value) {
	m_values[name] = value;
}

void Slot::WriteProductionChoices(types::Buffer& buf) const {
	buf.WriteInt(static_cast<int64_t>(m_production_choice_order.size()));
	for (const auto& name : m_production_choice_order) {
		buf.WriteString(name);
		m_production_choices.at(name)->Serialize(buf);
	}
}

void Slot::ReadProductionChoices(types::Buffer& buf, const bool skip_unknown) {
	const int64_t count = buf.ReadInt();
	// Each choice takes its name and the four items of its head at least.
	if (count < 0 || static_cast<uint64_t>(count) > buf.GetRemaining() / (5 * types::Buffer::kItemOverhead)) {
		throw std::runtime_error("invalid production choice count: " + std::to_string(count));
	}
	// A list this side cannot read whole is left out whole, so that the
	// seat's choices, once they come, are in the host's order.
	std::vector<std::pair<std::string, std::unique_ptr<base::production::Production>>> known;
	bool whole = true;
	for (int64_t i = 0; i < count; i++) {
		std::string name = buf.ReadString();
		std::unique_ptr<base::production::Production> choice(
			base::production::Production::Unserialize(buf, skip_unknown));
		if (!choice) {
			whole = false;
		}
		else if (skip_unknown) {
			known.emplace_back(std::move(name), std::move(choice));
		}
		// A name the seat holds already keeps its choice.
		else if (!m_production_choices.count(name)) {
			InsertProductionChoice(name, choice.release());
		}
	}
	for (auto& it : known) {
		if (whole && !m_production_choices.count(it.first)) {
			InsertProductionChoice(it.first, it.second.release());
		}
	}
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
		buf.WriteInt(m_player_flags.load());
	}
	buf.WriteString(m_linked_tvid);
	WriteProductionChoices(buf);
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
		LinkPlayer(nullptr);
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
			LinkPlayer(player);
			m_player->SetSlot(this);
		}
		m_player_flags = ReadPlayerFlags(buf.ReadInt());
	}
	m_linked_tvid = buf.ReadString();
	// A player joining a game under way reads the seats before it has the
	// world their choices name: those come with the join's catch-up.
	ReadProductionChoices(buf, true);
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
