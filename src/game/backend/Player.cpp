/*
 * Models a human player and gives scripts an object to act on it. Wrap builds that object from
 * natives that hold a shared cell instead of the player, so they turn into script errors once the
 * destructor has cleared it. Natives that change state first pass CheckRW, then check arguments,
 * then reach the player or its seat. A player normally borrows its faction, while one copied as a
 * snapshot or read from bytes owns a copy. As a script value a player travels only as a slot index
 * and is found again through the reader's slots.
 */
#include "game/backend/Player.h"

#include <mutex>
#include <stdexcept>
#include <utility>

#include "engine/Engine.h"
#include "game/backend/Game.h"
#include "game/backend/ManagerMethods.h"
#include "game/backend/State.h"
#include "game/backend/base/Base.h"
#include "game/backend/faction/Faction.h"
#include "game/backend/faction/FactionManager.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "osk/Bindings.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/ValueSerializer.h"
#include "osk/callable/Native.h"
#include "osk/value/Array.h"
#include "osk/value/Bool.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "types/Buffer.h"

namespace game {
namespace backend {

const std::string Player::WRAP_CLASS = "Player";

namespace {

// Shared by the player and every native made for it. The cell outlives the player for as long as a
// script keeps one of those natives, which is what makes the null test in Live possible.
typedef std::shared_ptr<Player*> self_t;

Player* Live(const self_t& self, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (!*self) {
		throw osk::Exception(osk::EC_GAME, "Player no longer exists", ctx, si, ep);
	}
	return *self;
}

// The members that act on the seat need one.
slot::Slot* SeatOf(
	const self_t& self, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	slot::Slot* slot = Live(self, ctx, si, ep)->GetSlot();
	if (!slot) {
		throw osk::Exception(osk::EC_GAME, "Player is not in a slot", ctx, si, ep);
	}
	return slot;
}

// The write check of the members that change game state; without a game
// there is no event whose step could write.
void CheckRW(Game* game, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep) {
	if (!game) {
		throw osk::Exception(osk::EC_GAME, "Game state is read-only. Try using events?", ctx, si, ep);
	}
	game->CheckRW(space, ctx, si, ep);
}

const std::string& StringArg(const std::vector<osk::Value*>& args, size_t index, osk::context::Context* ctx,
	const osk::si_t& si, osk::ExecutionPointer& ep) {
	return static_cast<osk::value::String*>(osk::ExpectArgType(args, index, osk::Value::T_STRING, ctx, si, ep))
		->Text();
}

}  // namespace

// The faction pointer is borrowed as given, so the caller must keep the faction alive for as long
// as this player refers to it.
Player::Player(
	const std::string& name, role_t role, faction::Faction* faction, const std::string& difficulty_level)
	: osk::GCWrappable(nullptr)
	, m_name(name)
	, m_role(role)
	, m_faction(faction)
	, m_difficulty_level(difficulty_level)
	, m_self(std::make_shared<Player*>(this)) {}

// Bytes that do not read throw out of the constructor, so no half-read player results.
Player::Player(types::Buffer buffer)
	: osk::GCWrappable(nullptr)
	, m_self(std::make_shared<Player*>(this)) {
	Unserialize(buffer);
}

// Makes a snapshot. The seat is remembered through the finder it hands out, and not by taking the
// seat, so the slot goes on pointing at the original player. The snapshot flag has to be set
// before SetFaction runs, since only then does that method copy the faction.
Player::Player(const Player* other)
	: osk::GCWrappable(nullptr)
	, m_is_connected(other->m_is_connected)
	, m_name(other->m_name)
	, m_role(other->m_role)
	, m_slot_index(other->m_slot_index)
	, m_difficulty_level(other->m_difficulty_level)
	, m_is_turn_complete(other->m_is_turn_complete)
	, m_is_snapshot(true)
	, m_self(std::make_shared<Player*>(this)) {
	if (slot::Slot* seat = other->GetSlot()) {
		m_seat = seat->Finder();
	}
	// The other player's faction goes with it or with the faction manager,
	// so the snapshot keeps a copy of its own rather than a pointer that
	// may dangle.
	SetFaction(other->m_faction);
}

Player::~Player() {
	*m_self = nullptr;
	// Runs while the owned faction still exists: members are destroyed after this body, so the
	// callback receives a pointer it can still use. A borrowed faction is not reported.
	if (m_own_faction && m_on_release_faction) {
		m_on_release_faction(m_own_faction.get());
	}
	// The seat must not keep pointing at a gone player. A snapshot never sat
	// in it, and may outlive it (queued work holds snapshots).
	if (m_slot && !m_is_snapshot) {
		m_slot->ForgetPlayer(this);
	}
}

// May be called repeatedly and from several threads: the once flag admits a single run, and the
// look-up inside it respects a registration made elsewhere.
void Player::RegisterValueSerializer() {
	static std::once_flag once;
	std::call_once(once, []() {
		if (!osk::ValueSerializer::IsRegistered(WRAP_CLASS)) {
			osk::ValueSerializer::Register(WRAP_CLASS, &Player::SerializeScriptObject, &Player::UnserializeScriptObject);
		}
	});
}

void Player::SetFaction(faction::Faction* faction) {
	// A snapshot copies a foreign faction and drops the copy it had, so pointers to the former
	// copy end here. Its own copy passed back in is kept as it is. Null clears only the pointer in
	// use; the owned copy stays allocated.
	if (m_is_snapshot && faction && faction != m_own_faction.get()) {
		m_own_faction = std::make_unique<faction::Faction>(*faction);
		faction = m_own_faction.get();
	}
	m_faction = faction;
}

// A player "Guest" with a faction named "Blue" gives "Guest (Blue)"; without a faction it is just
// "Guest".
std::string Player::GetDisplayName() const {
	if (!m_faction) {
		return m_name;
	}
	return m_name + " (" + m_faction->name + ")";
}

void Player::SetSlot(slot::Slot* slot) {
	m_slot = slot;
	// Leaving a slot with null keeps the last index, so the "id" of later script objects and the
	// serialized reference still name the seat the player had.
	if (slot) {
		m_slot_index = static_cast<size_t>(slot->GetIndex());
	}
}

// Gives null for whatever is not a wrapped player: a null value, another type, another class, or
// an object without a native behind it. References are followed first, so a variable holding a
// player works too.
Player* Player::Unwrap(osk::Value* value) {
	if (!value) {
		return nullptr;
	}
	const osk::Value* object = value->Deref();
	if (!object || object->type != osk::Value::T_OBJECT) {
		return nullptr;
	}
	const auto* obj = static_cast<const osk::value::Object*>(object);
	if (obj->GetObjectClass() != WRAP_CLASS || !obj->GetWrapobj()) {
		return nullptr;
	}
	return dynamic_cast<Player*>(obj->GetWrapobj());
}

// Unserialize reads exactly this sequence. The flag says whether a faction form follows, and that
// form is nested as one string. The slot index, the connection and the turn state are not part of
// it.
types::Buffer Player::Serialize() const {
	types::Buffer buf;
	buf.WriteString(m_name);
	buf.WriteInt(static_cast<int64_t>(m_role));
	buf.WriteBool(m_faction != nullptr);
	if (m_faction) {
		buf.WriteString(m_faction->Serialize().ToString());
	}
	buf.WriteString(m_difficulty_level);
	return buf;
}

void Player::Unserialize(types::Buffer& buf) {
	// Everything is read first, so a faulty form leaves the player as it was.
	std::string name = buf.ReadString();
	const auto role = static_cast<role_t>(buf.ReadInt());
	std::unique_ptr<faction::Faction> faction;
	std::string faction_form;
	if (buf.ReadBool()) {
		faction = std::make_unique<faction::Faction>();
		// Kept as text beside the parsed faction, because reading uses up a buffer and the same
		// form may have to be read a second time below.
		faction_form = buf.ReadString();
		types::Buffer faction_buf(faction_form);
		faction->Unserialize(faction_buf);
	}
	std::string difficulty_level = buf.ReadString();

	m_name = std::move(name);
	m_role = role;
	if (!faction) {
		// The owned faction, if there is one, is left allocated, so pointers to it remain good.
		m_faction = nullptr;
	}
	else if (m_own_faction) {
		// The form has read once already, so it cannot fail now.
		types::Buffer faction_buf(faction_form);
		// Refilled in place instead of being replaced by the new object, so anything that already
		// points at the owned faction sees the new contents rather than a freed one.
		m_own_faction->Unserialize(faction_buf);
		m_faction = m_own_faction.get();
	}
	else {
		m_own_faction = std::move(faction);
		m_faction = m_own_faction.get();
	}
	m_difficulty_level = std::move(difficulty_level);
}

void Player::SerializeScriptObject(types::Buffer* buffer, osk::Wrappable* wrapobj) {
	const auto* player = dynamic_cast<Player*>(wrapobj);
	if (!player) {
		throw std::runtime_error("invalid player object for serialization");
	}
	// The index alone is enough because reading looks up whoever sits in that slot on the reading
	// side; both sides must therefore number their slots alike.
	buffer->WriteInt(static_cast<int64_t>(player->m_slot_index));
}

// Each call builds a new script object. Its id, type, name and is_master are fixed at that moment,
// while the methods look the player up when they are called and so see later changes.
osk::Value* Player::Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	// A copy of the shared pointer, which each lambda captures by value. Capturing `this` instead
	// would leave a kept method with a dangling pointer.
	const self_t self = m_self;
	typedef osk::callable::Native::executor_t executor_t;
	const auto native = [space, ctx](executor_t executor) {
		return new osk::callable::Native(space, ctx, std::move(executor));
	};
	osk::value::Object::properties_t members;
	members.emplace("id", new osk::value::Int(space, static_cast<int64_t>(m_slot_index)));
	members.emplace("type", new osk::value::String(space, "human"));
	members.emplace("name", new osk::value::String(space, m_name));
	members.emplace("is_master", new osk::value::Bool(space, IsMaster()));

	methods::AddEventMethods(
		space, ctx,
		[self](osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) -> osk::Wrappable* {
			return Live(self, ctx, si, ep);
		},
		members);
	members.emplace("is_ready",
		native([self](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>& args) -> osk::Value* {
			osk::ExpectArgs(args, 0, ctx, si, ep);
			return new osk::value::Bool(space, SeatOf(self, ctx, si, ep)->HasPlayerFlag(slot::Slot::PF_READY));
		}));
	members.emplace("get_faction",
		native([self](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>& args) -> osk::Value* {
			osk::ExpectArgs(args, 0, ctx, si, ep);
			faction::Faction* faction = Live(self, ctx, si, ep)->GetFaction();
			if (!faction) {
				// Having no faction is a normal answer here and not an error, so scripts have to
				// expect Undefined.
				return new osk::value::Undefined(space);
			}
			return faction->Wrap(space, ctx, si, ep);
		}));
	members.emplace("get_value",
		native([self](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>& args) -> osk::Value* {
			osk::ExpectArgs(args, 1, ctx, si, ep);
			const std::string& key = StringArg(args, 0, ctx, si, ep);
			// Seats count in double but scripts receive a float, so large values are rounded:
			// 16777217 comes back as 16777216.
			return new osk::value::Float(space, static_cast<float>(SeatOf(self, ctx, si, ep)->GetValue(key)));
		}));
	// The members that change game state hold the game of the time the
	// object was built and check for write access before anything else.
	Game* const game = g_engine ? g_engine->GetGame() : nullptr;
	// The write check precedes the argument checks, so a call made outside a writable step reports
	// read-only state whatever its arguments are. The other state-changing members keep the same
	// order.
	members.emplace("set_ready",
		native([self, game](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
				   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
			CheckRW(game, space, ctx, si, ep);
			osk::ExpectArgs(args, 1, ctx, si, ep);
			const bool ready =
				static_cast<osk::value::Bool*>(osk::ExpectArgType(args, 0, osk::Value::T_BOOL, ctx, si, ep))->value;
			slot::Slot* slot = SeatOf(self, ctx, si, ep);
			if (ready) {
				slot->SetPlayerFlag(slot::Slot::PF_READY);
			} else {
				slot->UnsetPlayerFlag(slot::Slot::PF_READY);
			}
			return new osk::value::Undefined(space);
		}));
	members.emplace("set_faction_by_id",
		native([self, game](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
				   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
			CheckRW(game, space, ctx, si, ep);
			osk::ExpectArgs(args, 1, ctx, si, ep);
			const std::string& id = StringArg(args, 0, ctx, si, ep);
			// The faction is settled at the start of the game, and this is tested before the id is
			// looked up, so after the start even an unknown id gives this error.
			if (game->IsStarted()) {
				throw osk::Exception(osk::EC_GAME, "Can't change faction after game is started", ctx, si, ep);
			}
			// The game's faction look-up: its state's faction manager.
			backend::State* state = game->GetState();
			// A missing state ends in the same "Faction not found" error as an unknown id.
			faction::Faction* faction = state ? state->GetFM()->Get(id) : nullptr;
			if (!faction) {
				throw osk::Exception(osk::EC_GAME, "Faction not found: " + id, ctx, si, ep);
			}
			// An ordinary player then points at the manager's own faction; no copy is made.
			Live(self, ctx, si, ep)->SetFaction(faction);
			return new osk::value::Undefined(space);
		}));
	members.emplace("unset_faction",
		native([self, game](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
				   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
			CheckRW(game, space, ctx, si, ep);
			osk::ExpectArgs(args, 0, ctx, si, ep);
			Live(self, ctx, si, ep)->ClearFaction();
			return new osk::value::Undefined(space);
		}));
	members.emplace("add_production_choice",
		native([self, game](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
				   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
			CheckRW(game, space, ctx, si, ep);
			osk::ExpectArgs(args, 2, ctx, si, ep);
			const std::string& name = StringArg(args, 0, ctx, si, ep);
			const auto* data =
				static_cast<osk::value::Object*>(osk::ExpectArgType(args, 1, osk::Value::T_OBJECT, ctx, si, ep));
			SeatOf(self, ctx, si, ep)->AddProductionChoice(space, ctx, si, ep, name, data->GetProperties());
			return new osk::value::Undefined(space);
		}));
	members.emplace("remove_production_choice",
		native([self, game](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
				   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
			CheckRW(game, space, ctx, si, ep);
			osk::ExpectArgs(args, 1, ctx, si, ep);
			const std::string& name = StringArg(args, 0, ctx, si, ep);
			SeatOf(self, ctx, si, ep)->RemoveProductionChoice(space, ctx, si, ep, name);
			return new osk::value::Undefined(space);
		}));
	members.emplace("add_value",
		native([self, game](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
				   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
			CheckRW(game, space, ctx, si, ep);
			osk::ExpectArgs(args, 2, ctx, si, ep);
			// Held by value, so the lambda below refers to a local that lasts until this call
			// returns.
			const std::string key = StringArg(args, 0, ctx, si, ep);
			const float amount =
				static_cast<osk::value::Float*>(osk::ExpectArgType(args, 1, osk::Value::T_FLOAT, ctx, si, ep))
					->value;
			Player* player = Live(self, ctx, si, ep);
			// The event reports the figure AddValue returns and not the amount the script passed,
			// the same event and fields that a joining client raises when it takes over the host's
			// values.
			const double total = SeatOf(self, ctx, si, ep)->AddValue(key, amount);
			player->Trigger(space, ctx, si, ep, "value_update",
				[&key, total](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
					std::map<std::string, osk::Value*>& out) {
					// Both entries are created in the space passed to the callback, not in the one
					// the outer method was given.
					out.emplace("key", new osk::value::String(space, key));
					out.emplace("value", new osk::value::Float(space, static_cast<float>(total)));
				});
			return new osk::value::Undefined(space);
		}));
	members.emplace("get_bases",
		native([self](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>& args) -> osk::Value* {
			osk::ExpectArgs(args, 0, ctx, si, ep);
			// The array is a picture of the moment: each base is wrapped anew, and bases gained or
			// lost afterwards do not change it.
			const auto& bases = SeatOf(self, ctx, si, ep)->GetBases();
			std::vector<osk::Value*> elements;
			elements.reserve(bases.size());
			for (const auto& it : bases) {
				elements.push_back(it.second->Wrap(space, ctx, si, ep));
			}
			return new osk::value::Array(space, std::move(elements));
		}));

	// Wrapped without a setter: every assignment is refused as read-only.
	return new osk::value::Object(space, ctx, si, ep, std::move(members), WRAP_CLASS, this);
}

// The counterpart of SerializeScriptObject. The result wraps whoever holds the slot now, which
// need not be the player who held it when the reference was written.
osk::Value* Player::UnserializeScriptObject(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep, Game* game, types::Buffer* buffer) {
	const int64_t index = buffer->ReadInt();
	// Tested while still signed, so that the error shows the number as it was read and the casts
	// below only meet values from 0 up.
	if (index < 0) {
		throw std::runtime_error("invalid player slot index: " + std::to_string(index));
	}
	backend::State* state = game ? game->GetState() : nullptr;
	if (!state) {
		throw std::runtime_error("player reference read without a game state");
	}
	// A peer's index past the slots is a protocol error, not a logic error.
	if (static_cast<uint64_t>(index) >= state->slots->GetCount()) {
		throw std::runtime_error("invalid player slot index: " + std::to_string(index));
	}
	Player* player = state->slots->GetSlot(static_cast<uint64_t>(index))->GetPlayer();
	if (!player) {
		// An index that is valid but names an empty seat gets an exception type of its own, so a
		// caller can tell a player who is gone from bytes that make no sense.
		throw osk::ObjectNotFound("player reference to an empty slot: " + std::to_string(index));
	}
	return player->Wrap(space, ctx, si, ep);
}

}  // namespace backend
}  // namespace game
