/*
 * Holds the state of one unit, builds the script object that reads and changes it, and turns it
 * into bytes and back. The changeable values sit in a shared block: bound properties read them in
 * place, and an assignment runs through the setter given in Wrap, which checks it, stores it and
 * asks the manager for a refresh. Script methods reach the unit through a shared cell that the
 * destructor sets to null. The constructor enters the unit in its tile, but the destructor does
 * not take it out, so whoever deletes a unit erases that entry first.
 */
#include "game/backend/unit/Unit.h"

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "game/backend/Game.h"
#include "game/backend/State.h"
#include "game/backend/ManagerMethods.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "game/backend/unit/Def.h"
#include "game/backend/unit/MoraleSet.h"
#include "game/backend/unit/UnitManager.h"
#include "osk/Bindings.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/ValueSerializer.h"
#include "osk/value/Bool.h"
#include "osk/value/Callable.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/Null.h"
#include "osk/value/Object.h"
#include "osk/value/Ptr.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "types/Buffer.h"

namespace game {
namespace backend {
namespace unit {

const std::string Unit::WRAP_CLASS = "Unit";
// Starts at 1 because 0 is not a unit id: Unserialize refuses it, and spawn_unit reads it as no id
// given.
size_t Unit::s_next_id = 1;

namespace {

const char* const WHAT = "Unit";

// A property bound to a unit's value that keeps the value's block alive: a
// script may store the binding away (an array holds what it is given) and
// read it after the unit is gone, and then reads the last value.
template <typename T>
class Bound : public osk::value::Ptr<T> {
public:
	// The base keeps the raw pointer, so value must point into the block passed with it; a share
	// of any other block would not keep it valid.
	template <typename B>
	Bound(gc::Space* space, const std::shared_ptr<B>& block, T* value)
		: osk::value::Ptr<T>(space, value)
		, m_block(block) {}

private:
	// Typed as const void so that one field fits any block type; the shared_ptr still destroys the
	// block as the type it was made with.
	const std::shared_ptr<const void> m_block;
};

[[noreturn]] void FailAssignment(const std::string& reason, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep) {
	throw osk::Exception(osk::EC_INVALID_ASSIGNMENT, reason, ctx, si, ep);
}

// The type must match exactly: an Int assigned to movement is refused, not converted. The setter
// passes the value after Deref, so a reference is judged by what it refers to.
void ExpectAssigned(const osk::Value* value, osk::Value::type_t type, osk::context::Context* ctx,
	const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (value->type != type) {
		FailAssignment("Invalid assignment value type, expected: " + osk::Value::GetTypeStringStatic(type) +
				", got: " + value->GetTypeString(),
			ctx, si, ep);
	}
}

}  // namespace

// Links the unit to its tile but not to the manager, whose lookups do not find it until SpawnUnit
// has taken it. The owner must exist here, since its index is read once; afterwards the unit keeps
// that number and no pointer to the slot.
Unit::Unit(gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&, UnitManager* um, size_t id,
	Def* def, slot::Slot* owner, map::tile::Tile* tile, float movement, long long morale, float health,
	bool moved_this_turn)
	: osk::Wrappable()
	, MapObject(um->GetMap(), tile)
	, m_id(id)
	, m_def(def)
	, m_owner_index(static_cast<size_t>(owner->GetIndex()))
	, m_bound(std::make_shared<bound_t>(bound_t{ movement, morale, health, moved_this_turn }))
	, m_um(um)
	, m_self(std::make_shared<osk::Wrappable*>(this)) {
	// Keeps the counter above the ids that are built. With the counter at 5, building unit 9 moves
	// it to 10, while building unit 3 leaves it at 5.
	if (id >= s_next_id) {
		s_next_id = id + 1;
	}
	// The tile is already the unit's own: only its entry is added.
	tile->units.emplace(m_id, this);
}

// Script methods and the callbacks of running moves share this cell and outlive the unit, so the
// null is how they learn that it is gone.
Unit::~Unit() {
	*m_self = nullptr;
}

slot::Slot* Unit::GetOwner() const {
	const backend::State* state = m_um->GetGame()->GetState();
	// The index is compared with the current count because the slots may have shrunk since the
	// unit was built.
	if (!state || m_owner_index >= state->slots->GetCount()) {
		return nullptr;
	}
	return state->slots->GetSlot(m_owner_index);
}

bool Unit::HasMovesLeft() const {
	// The limit itself counts: a unit with exactly kMinMovement left may still move, one with 0.02
	// may not.
	return m_bound->movement >= kMinMovement;
}

void Unit::SetTile(map::tile::Tile* tile) {
	// The old entry goes first, because emplace leaves an existing entry alone; in this order a
	// move onto the same tile also ends with one entry. m_tile changes last, as the erase still
	// needs the old value.
	if (m_tile) {
		m_tile->units.erase(m_id);
	}
	tile->units.emplace(m_id, this);
	m_tile = tile;
}

const std::string& Unit::GetMoraleString() const {
	// A negative level is caught here, since the cast below would turn -1 into a huge index. A
	// level past the last name throws the same exception type from at().
	if (!m_def->moraleset || m_bound->morale < 0) {
		throw std::out_of_range("no morale name for level " + std::to_string(m_bound->morale));
	}
	return m_def->moraleset->morales.at(static_cast<size_t>(m_bound->morale));
}

size_t Unit::GetNextId() {
	return s_next_id;
}

// Sets the counter as given, even downwards, so the caller must know that the value is above the
// ids in use.
void Unit::SetNextId(size_t id) {
	s_next_id = id;
}

// Builds a new object on each call. Its id, def, owner, tile and is_ flags are copies taken now,
// while the four bound values follow the unit.
osk::Value* Unit::Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	using methods::Method;
	typedef std::vector<osk::Value*> args_t;
	// The methods capture this cell and not the unit's address, since a script may keep the object
	// longer than the unit lives.
	const methods::self_t self = m_self;
	const auto live = [self](osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
		return static_cast<Unit*>(methods::Live(self, WHAT, ctx, si, ep));
	};
	const movement_type_t movement_type = m_def->GetMovementType();
	osk::value::Object::properties_t members;
	members.emplace("id", new osk::value::Int(space, static_cast<int64_t>(m_id)));
	members.emplace("def", new osk::value::String(space, m_def->id));
	members.emplace("owner", new osk::value::Int(space, static_cast<int64_t>(m_owner_index)));
	// A snapshot: after a move, an object made earlier still shows the old x and y here, while
	// get_tile asks the unit for its present tile.
	members.emplace("tile",
		new osk::value::Object(space, ctx, si, ep,
			{
				{ "x", new osk::value::Int(space, static_cast<int64_t>(m_tile->x)) },
				{ "y", new osk::value::Int(space, static_cast<int64_t>(m_tile->y)) },
			}));
	members.emplace("movement", new Bound<float>(space, m_bound, &m_bound->movement));
	members.emplace("morale", new Bound<long long>(space, m_bound, &m_bound->morale));
	members.emplace("health", new Bound<float>(space, m_bound, &m_bound->health));
	members.emplace("moved_this_turn", new Bound<bool>(space, m_bound, &m_bound->moved_this_turn));
	members.emplace("is_immovable", new osk::value::Bool(space, movement_type == MT_IMMOVABLE));
	members.emplace("is_land", new osk::value::Bool(space, movement_type == MT_LAND));
	members.emplace("is_water", new osk::value::Bool(space, movement_type == MT_SEA));
	members.emplace("is_air", new osk::value::Bool(space, movement_type == MT_AIR));
	members.emplace("get_def",
		Method(space, ctx,
			[live](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				const args_t&) -> osk::Value* { return live(ctx, si, ep)->m_def->Wrap(space, ctx, si, ep); }));
	members.emplace("get_owner",
		Method(space, ctx,
			[live](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				const args_t&) -> osk::Value* {
				slot::Slot* owner = live(ctx, si, ep)->GetOwner();
				// A slot without a seated player has no script object.
				if (!owner || !owner->GetPlayer()) {
					return new osk::value::Null(space);
				}
				return owner->Wrap(space, ctx, si, ep);
			}));
	members.emplace("get_tile",
		Method(space, ctx,
			[live](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				const args_t&) -> osk::Value* { return live(ctx, si, ep)->m_tile->Wrap(space, ctx, si, ep); }));
	members.emplace("move_to_tile",
		Method(space, ctx,
			[live](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				const args_t& args) -> osk::Value* {
				Unit* unit = live(ctx, si, ep);
				UnitManager* um = unit->m_um;
				// Checked before the despawning test, so the guard applies to a unit on its way
				// out as well.
				um->GetGame()->CheckRW(space, ctx, si, ep);
				// A unit that its despawn handlers see does not move, and never calls back.
				if (unit->m_despawning) {
					return new osk::value::Undefined(space);
				}
				osk::ExpectArgs(args, 2, ctx, si, ep);
				osk::value::Object* tile_object = osk::ExpectArgObjectClass(args, 0, map::tile::Tile::CLASS_NAME, ctx, si, ep);
				auto* on_complete = static_cast<osk::value::Callable*>(
					osk::ExpectArgType(args, 1, osk::Value::T_CALLABLE, ctx, si, ep));
				map::tile::Tile* dst = map::tile::Tile::Unwrap(tile_object);
				if (!dst) {
					throw osk::Exception(osk::EC_GAME, "Tile no longer exists", ctx, si, ep);
				}
				// Held before the move is asked for. The hold ends in complete once the callback
				// has run, or below when the move is refused or throws.
				um->HoldMoveCallback(on_complete);
				// The parameters are references tied to this call, while complete runs when the
				// animation ends, so the lambda takes its own copies.
				const osk::si_t si_copy = si;
				const osk::ExecutionPointer ep_copy = ep;
				// Runs in the callable's own context: the caller's may be gone by
				// the time the view reports the move finished.
				const auto complete = [um, on_complete, space, si_copy, ep_copy]() {
					osk::ExecutionPointer call_ep = ep_copy;
					try {
						on_complete->Run(space, on_complete->context, si_copy, call_ep, {});
					} catch (...) {
						um->ReleaseMoveCallback(on_complete);
						throw;
					}
					um->ReleaseMoveCallback(on_complete);
				};
				std::optional<std::string> error;
				try {
					// Finishing a move in flight runs its callback, which may throw.
					error = um->MoveUnitToTile(space, ctx, si, ep, unit, dst, complete);
				} catch (...) {
					um->ReleaseMoveCallback(on_complete);
					throw;
				}
				if (error) {
					// A refused move never calls back, so nothing keeps the callable.
					um->ReleaseMoveCallback(on_complete);
					throw osk::Exception(osk::EC_GAME, *error, ctx, si, ep);
				}
				return new osk::value::Undefined(space);
			}));

	// The last argument is the setter for assigned properties. It knows four names and refuses the
	// rest, among them id and tile, which the object shows but a script cannot assign.
	return new osk::value::Object(space, ctx, si, ep, std::move(members), WRAP_CLASS, this,
		[](osk::Wrappable* wrapobj, const std::string& key, osk::Value* value, gc::Space* space,
			osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			auto* unit = static_cast<Unit*>(wrapobj);
			if (unit->m_despawning) {
				return;
			}
			const osk::Value* v = value->Deref();
			if (key == "movement") {
				ExpectAssigned(v, osk::Value::T_FLOAT, ctx, si, ep);
				unit->m_bound->movement = static_cast<const osk::value::Float*>(v)->value;
			} else if (key == "morale") {
				ExpectAssigned(v, osk::Value::T_FLOAT, ctx, si, ep);
				// The open limits are -1 and 7, and the cast further down cuts the fraction: -0.5
				// becomes 0, 6.9 becomes 6, and 7.0 is refused. NaN fails both comparisons, so the
				// negated test refuses it too.
				const float number = static_cast<const osk::value::Float*>(v)->value;
				// Compared as a float first, so a huge value cannot overflow the cast.
				if (!(number > kMinMorale - 1.0f && number < kMaxMorale + 1.0f)) {
					// The level it would have been, where a level can hold it.
					const bool fits = number > -9.0e18f && number < 9.0e18f;
					// A refused 7.5 is reported as 7. NaN and values beyond about 9.0e18 cannot be
					// cast to a level, so the script value's own text is shown.
					throw osk::Exception(osk::EC_INVALID_CALL,
						"Invalid morale value: " +
							(fits ? std::to_string(static_cast<long long>(number)) : v->ToString()) +
							" (should be between " +
							std::to_string(kMinMorale) + " and " + std::to_string(kMaxMorale) + ", inclusive)",
						ctx, si, ep);
				}
				unit->m_bound->morale = static_cast<long long>(number);
			} else if (key == "health") {
				ExpectAssigned(v, osk::Value::T_FLOAT, ctx, si, ep);
				unit->m_bound->health = static_cast<const osk::value::Float*>(v)->value;
			} else if (key == "moved_this_turn") {
				ExpectAssigned(v, osk::Value::T_BOOL, ctx, si, ep);
				unit->m_bound->moved_this_turn = static_cast<const osk::value::Bool*>(v)->value;
			} else {
				FailAssignment("Property does not exist", ctx, si, ep);
			}
			// Reached after an accepted assignment, since a refused one has thrown. The refresh is
			// queued, so several assignments in a row merge into one update.
			unit->m_um->RefreshUnit(space, ctx, si, ep, unit);
		});
}

// Gives null for a null value, for anything but an object, for an object of another class, and for
// one whose unit is gone.
Unit* Unit::Unwrap(osk::Value* value) {
	if (!value) {
		return nullptr;
	}
	const osk::Value* object = value->Deref();
	if (object->type != osk::Value::T_OBJECT) {
		return nullptr;
	}
	const auto* obj = static_cast<const osk::value::Object*>(object);
	return obj->GetObjectClass() == WRAP_CLASS && obj->GetWrapobj() ? dynamic_cast<Unit*>(obj->GetWrapobj()) : nullptr;
}

// Unserialize reads these items in exactly this order and without tags, so a change here needs the
// same change there.
types::Buffer Unit::Serialize(const Unit* unit, const int64_t def_ref) {
	types::Buffer buf;
	buf.WriteInt(static_cast<int64_t>(unit->m_id));
	buf.WriteString(Def::Serialize(unit->m_def).ToString());
	buf.WriteInt(static_cast<int64_t>(unit->m_owner_index));
	buf.WriteInt(static_cast<int64_t>(unit->m_tile->x));
	buf.WriteInt(static_cast<int64_t>(unit->m_tile->y));
	buf.WriteFloat(unit->m_bound->movement);
	buf.WriteInt(unit->m_bound->morale);
	buf.WriteFloat(unit->m_bound->health);
	buf.WriteBool(unit->m_bound->moved_this_turn);
	buf.WriteInt(def_ref);
	return buf;
}

// Reads all items first, then checks them, and builds the unit last, because the constructor
// changes the tile and the id counter. A refused blob leaves both as they were.
Unit* Unit::Unserialize(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	types::Buffer& buf, UnitManager* um) {
	const auto id = static_cast<size_t>(buf.ReadInt());
	const std::string def_blob = buf.ReadString();
	const auto slot_index = static_cast<size_t>(buf.ReadInt());
	// A negative coordinate becomes a huge one in the cast, which the bounds check in
	// UnitManager::GetTile refuses.
	const auto x = static_cast<size_t>(buf.ReadInt());
	const auto y = static_cast<size_t>(buf.ReadInt());
	const float movement = buf.ReadFloat();
	const long long morale = buf.ReadInt();
	const float health = buf.ReadFloat();
	const bool moved_this_turn = buf.ReadBool();
	const int64_t def_ref = buf.ReadInt();
	// A peer's unit must name a live id and a level its set has.
	if (id == 0) {
		throw std::runtime_error("invalid unit id: 0");
	}
	if (morale < kMinMorale || morale > kMaxMorale) {
		throw std::runtime_error("invalid unit morale: " + std::to_string(morale));
	}
	slot::Slot* owner = nullptr;
	try {
		owner = um->GetSlot(slot_index);
	} catch (const std::out_of_range& e) {
		// A peer's bad index is a protocol error, like every other refusal here.
		throw std::runtime_error(std::string("can't find unit owner: ") + e.what());
	}
	map::tile::Tile* tile = um->GetTile(x, y);
	// The manager knows its spawned and queued units; the tile's map also shows one that was built
	// there but not yet handed to the manager.
	if (um->IsUnitIdTaken(id) || tile->units.count(id)) {
		throw std::runtime_error("duplicate unit id: " + std::to_string(id));
	}
	// The blob names the definition; the reference says which of its forms.
	types::Buffer def_buf(def_blob);
	// The id is all that is taken from the blob: the definition itself comes from the manager, so
	// its other items are not read here.
	const std::string def_id = def_buf.ReadString();
	Def* def = um->GetDefToRead(def_ref, def_id);
	if (!def) {
		throw std::runtime_error("can't deserialize unit - def not found: " + def_id);
	}
	return new Unit(space, ctx, si, ep, um, id, def, owner, tile, movement, morale, health, moved_this_turn);
}

void Unit::SerializeScriptObject(types::Buffer* buf, osk::Wrappable* wrapobj) {
	// The id is all that travels, so the receiver must have its units restored before it reads a
	// script value that names one.
	buf->WriteInt(static_cast<int64_t>(static_cast<Unit*>(wrapobj)->m_id));
}

osk::Value* Unit::UnserializeScriptObject(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep, Game* game, types::Buffer* buf) {
	const auto id = static_cast<size_t>(buf->ReadInt());
	// Without a game or a unit manager the lookup ends in the same error as an unknown id.
	UnitManager* um = game ? game->GetUM() : nullptr;
	Unit* unit = um ? um->GetUnit(id) : nullptr;
	if (!unit) {
		throw osk::ObjectNotFound("unit not found: " + std::to_string(id));
	}
	return unit->Wrap(space, ctx, si, ep);
}

void Unit::RegisterScriptObjectSerializer() {
	// Each UnitManager constructor calls this, so a second manager in the process finds the class
	// registered and changes nothing.
	if (!osk::ValueSerializer::IsRegistered(WRAP_CLASS)) {
		osk::ValueSerializer::Register(WRAP_CLASS, &Unit::SerializeScriptObject, &Unit::UnserializeScriptObject);
	}
}

}  // namespace unit
}  // namespace backend
}  // namespace game
