/*
 * Keeps the state of one base, lets scripts read and change it, and turns it into a record and
 * back. Wrap builds the script object, whose members first check that the base still exists and,
 * for changes, that writing is allowed. Changes to pops, facilities, worked tiles and production
 * end by queueing an update with the base manager. Workable tiles, intake and consumption are not
 * worked out here but asked of script events. Unserialize reads the items in the order Serialize
 * wrote them, and the constructor then ties the base to its tile, owner and pops.
 */
#include "game/backend/base/Base.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "game/backend/Game.h"
#include "game/backend/ManagerMethods.h"
#include "game/backend/Player.h"
#include "game/backend/State.h"
#include "game/backend/base/BaseManager.h"
#include "game/backend/base/FacilityDef.h"
#include "game/backend/base/PopDef.h"
#include "game/backend/base/production/Production.h"
#include "game/backend/faction/Faction.h"
#include "game/backend/faction/FactionManager.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/resource/ResourceManager.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "osk/Bindings.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/ValueSerializer.h"
#include "osk/callable/Native.h"
#include "osk/value/Array.h"
#include "osk/value/Bool.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "types/Buffer.h"
#include "game/backend/Random.h"

namespace game {
namespace backend {
namespace base {

const std::string Base::CLASS_NAME = "Base";
// Shared by the bases of the whole process. It starts at 1, as Unserialize refuses id 0.
size_t Base::next_id = 1;

// Orders tiles by y and then by x, so a tile at x 9, y 2 comes before one at x 1, y 3. The
// coordinates decide and not the pointers, whose order could differ from run to run.
bool Base::MapOrder::operator()(const map::tile::Tile* a, const map::tile::Tile* b) const {
	return a->y != b->y ? a->y < b->y : a->x < b->x;
}

namespace {

typedef std::shared_ptr<Base*> self_t;
typedef std::vector<osk::Value*> args_t;

// Turns the shared cell back into the base. The destructor writes null into the cell, so a script
// object that outlives its base raises a script error here instead of following a dangling
// pointer.
Base* Live(const self_t& self, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (!*self) {
		throw osk::Exception(osk::EC_GAME, "Base no longer exists", ctx, si, ep);
	}
	return *self;
}

using methods::StringArg;

// One Tile argument, checked as the worked-tile members check it.
map::tile::Tile* TileArg(
	const args_t& args, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	osk::ExpectArgs(args, 1, ctx, si, ep);
	return map::tile::Tile::Unwrap(osk::ExpectArgObjectClass(args, 0, map::tile::Tile::CLASS_NAME, ctx, si, ep));
}

// A property through references, or null when absent.
osk::Value* Find(const osk::value::Object* object, const std::string& key) {
	// A missing key, a null entry and a value that dereferences to undefined give the same null,
	// so a property passed as undefined counts as not given.
	const auto it = object->GetProperties().find(key);
	if (it == object->GetProperties().end() || !it->second) {
		return nullptr;
	}
	osk::Value* value = it->second->Deref();
	return value->type == osk::Value::T_UNDEFINED ? nullptr : value;
}

void CheckType(const std::string& key, const osk::Value* value, osk::Value::type_t type, osk::context::Context* ctx,
	const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (value->type != type) {
		throw osk::Exception(osk::EC_INVALID_CALL,
			"Property '" + key + "' is expected to be " + osk::Value::GetTypeStringStatic(type) +
				", found: " + value->GetTypeString(),
			ctx, si, ep);
	}
}

osk::Value* OwnerObject(slot::Slot* owner, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep) {
	// A seat whose player has left has no script object: the owner is
	// Undefined then rather than a missing player.
	if (!owner || !owner->GetPlayer()) {
		return new osk::value::Undefined(space);
	}
	return owner->Wrap(space, ctx, si, ep);
}

// The look of a new pop: 0 for a progenitor faction, else 0 or 1. Only the
// master draws it, and its events carry it to the others: a slave's
// generator is not the master's.
uint8_t DrawPopVariant(
	const Base* base, Game* game, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (!game->IsMaster()) {
		throw osk::Exception(osk::EC_INVALID_CALL, "Only master is allowed to generate random values", ctx, si, ep);
	}
	const bool progenitor = base->m_faction && (base->m_faction->faction_flags & faction::Faction::FF_PROGENITOR);
	// The game thread may be drawing for a map meanwhile.
	const Random::Hold hold(game->GetRandom());
	// Both bounds can come up, so an upper bound of 0 leaves 0 as the only result for a
	// progenitor.
	return static_cast<uint8_t>(game->GetRandom()->GetUInt(0, progenitor ? 0 : 1));
}

}  // namespace

// Besides filling the fields, it enters the base on its tile and in its owner's slot. The tile
// must not be null, while the owner and the faction may be. The pops arrive as copies made before
// this base existed, so each stored one is pointed at it here.
Base::Base(Game* game, size_t id, slot::Slot* owner, faction::Faction* faction, map::tile::Tile* tile,
	const std::string& name, const facilities_t& facilities, const pops_t& pops, size_t next_pop_id)
	: MapObject(game ? game->GetMap() : nullptr, tile)
	, m_id(id)
	, m_owner(owner)
	, m_faction(faction)
	, m_name(name)
	, m_facilities(facilities)
	, m_pops(pops)
	, m_game(game)
	, m_next_pop_id(next_pop_id) {
	// With the counter at 3, a base built with id 7 moves it to 8, while one with id 2 leaves it
	// at 3.
	if (id >= next_id) {
		next_id = id + 1;
	}
	tile->base = this;
	for (auto& it : m_pops) {
		it.second.SetBase(this);
	}
	if (m_owner) {
		m_owner->AddBase(this);
	}
}

// The cell exists only once Wrap has run. Nulling it cuts off the script objects of this base at
// one stroke, as they share it; leaving the owner's list keeps the slot from holding a freed
// pointer.
Base::~Base() {
	if (m_self) {
		*m_self = nullptr;
	}
	if (m_owner) {
		m_owner->RemoveBase(this);
	}
}

size_t Base::GetNextId() {
	return next_id;
}

void Base::SetNextId(size_t id) {
	next_id = id;
}

void Base::GetReachableObjects(gc::Reachable& reachable) {
	osk::Wrappable::GetReachableObjects(reachable);
	for (auto& it : m_pops) {
		it.second.GetReachableObjects(reachable);
	}
}

// Adds the pop or, when its id is present, overwrites the stored one, and returns the stored pop
// and not the argument. The reference points into m_pops and goes stale when RemovePop erases that
// id.
Pop& Base::AddPop(const Pop& pop) {
	auto it = m_pops.find(pop.id);
	if (it == m_pops.end()) {
		it = m_pops.emplace(pop.id, pop).first;
	} else {
		// The stored pop keeps its own script side.
		it->second = pop;
	}
	auto* bm = m_game->GetBM();
	bm->RefreshBase(this);
	bm->QueueBaseUpdate(this);
	return it->second;
}

// An id the base does not have erases nothing, yet the refresh and the update still happen, so
// destroy_pop checks for the pop beforehand.
void Base::RemovePop(size_t pop_id) {
	m_pops.erase(pop_id);
	auto* bm = m_game->GetBM();
	bm->RefreshBase(this);
	bm->QueueBaseUpdate(this);
}

// Changes the definition in place, so the pop keeps its id. The type is looked up first, hence an
// unknown one raises even when the pop is missing; a missing pop or an unchanged type returns
// without queueing an update.
void Base::SetPopType(gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	size_t pop_id, const std::string& type) {
	if (m_despawning) {
		return;
	}
	auto* bm = m_game->GetBM();
	const PopDef* def = bm->GetPopDef(type);
	if (!def) {
		throw osk::Exception(osk::EC_GAME, "Unknown pop type: " + type, ctx, si, ep);
	}
	const auto it = m_pops.find(pop_id);
	if (it == m_pops.end() || it->second.def == def) {
		return;
	}
	it->second.def = def;
	bm->QueueBaseUpdate(this);
}

// Both refusals come before the first change, so a failed call leaves the facilities as they were
// and queues nothing. The definition is stored as a pointer and not copied.
void Base::AddFacility(gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::string& facility_id) {
	if (m_facilities.count(facility_id)) {
		throw osk::Exception(osk::EC_GAME, "Base facility already exists: " + facility_id, ctx, si, ep);
	}
	auto* bm = m_game->GetBM();
	FacilityDef* def = bm->GetFacilityDef(facility_id);
	if (!def) {
		throw osk::Exception(osk::EC_GAME, "Unknown facility: " + facility_id, ctx, si, ep);
	}
	m_facilities.emplace(facility_id, def);
	bm->RefreshBase(this);
	bm->QueueBaseUpdate(this);
}

void Base::SetProduction(gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::string& choice_id) {
	// The choice is looked up through the owner, so a base without one has no choices and any id
	// is refused.
	production::Production* choice = m_owner ? m_owner->FindProductionChoice(choice_id) : nullptr;
	if (!choice) {
		throw osk::Exception(osk::EC_GAME, "Unknown production choice: " + choice_id, ctx, si, ep);
	}
	if (choice == m_production) {
		return;
	}
	m_production = choice;
	m_game->GetBM()->QueueBaseUpdate(this);
}

const PopDef* Base::GetPopDef(gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::string& type) const {
	const PopDef* def = m_game->GetBM()->GetPopDef(type);
	if (!def) {
		throw osk::Exception("", "Unknown pop type: " + type, ctx, si, ep);
	}
	return def;
}

// Lets the event's script handlers decide the tiles and checks the answer here, as
// get_unworked_tiles unwraps the elements without testing them again. The array handed back is the
// event's own, not a copy.
osk::Value* Base::GetWorkableTiles(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	osk::Value* answer = m_game->GetBM()->Trigger(space, ctx, si, ep, "get_base_workable_tiles",
		[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			std::map<std::string, osk::Value*>& args) { args.emplace("base", Wrap(space, ctx, si, ep)); });
	if (answer->type != osk::Value::T_ARRAY) {
		throw osk::Exception(
			osk::EC_GAME, "get_base_workable_tiles must return array, got: " + answer->ToString(), ctx, si, ep);
	}
	for (const osk::Value* stored : static_cast<osk::value::Array*>(answer)->elements) {
		// An array literal may hold its elements as references to them.
		const osk::Value* element = stored ? stored->Deref() : nullptr;
		if (!element || element->type != osk::Value::T_OBJECT ||
			static_cast<const osk::value::Object*>(element)->GetObjectClass() != map::tile::Tile::CLASS_NAME) {
			throw osk::Exception(osk::EC_GAME,
				"get_base_workable_tiles elements must be objects of type Tile, got: " +
					(element ? element->ToString() : std::string("undefined")),
				ctx, si, ep);
		}
	}
	return answer;
}

// The common path of GetIntake and GetConsumption, which differ only in the event name. That name
// also opens the error raised when the game has no resource manager.
osk::Value* Base::TriggerResources(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep, const std::string& event) {
	resource::ResourceManager* rm = m_game->GetRM();
	if (!rm) {
		throw osk::Exception(osk::EC_GAME, event + " needs the game's resources", ctx, si, ep);
	}
	return TriggerResourcesEvent(space, ctx, si, ep, m_game->GetBM(), rm, event,
		[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			std::map<std::string, osk::Value*>& args) {
			args.emplace("base", Wrap(space, ctx, si, ep));
			// A base whose seat went has no player to name.
			args.emplace("player",
				m_owner ? m_owner->Wrap(space, ctx, si, ep) : new osk::value::Undefined(space));
		});
}

osk::Value* Base::GetIntake(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	return TriggerResources(space, ctx, si, ep, "get_base_intake");
}

osk::Value* Base::GetConsumption(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	return TriggerResources(space, ctx, si, ep, "get_base_consumption");
}

types::Buffer Base::Serialize(const Base* base) {
	const BaseManager* bm = base->m_game->GetBM();
	BaseManager::retired_t retired = bm->RetiredInUse();
	return Serialize(base, retired.Refs(bm));
}

// The order of the items binds this to Unserialize, so a change here needs the same change there.
// By the reader's count of two items a facility and five a pop, a base with 2 facilities and 3
// pops gives 6 leading items, 1 + 4 for facilities, 1 + 15 for pops and 1 at the end, 28 in all.
types::Buffer Base::Serialize(const Base* base, const form_refs_t& refs) {
	types::Buffer buf;
	buf.WriteInt(static_cast<int64_t>(base->m_id));
	buf.WriteInt(static_cast<int64_t>(base->m_owner ? base->m_owner->GetIndex() : 0));
	buf.WriteString(base->m_faction ? base->m_faction->id : std::string());
	buf.WriteInt(static_cast<int64_t>(base->m_tile->x));
	buf.WriteInt(static_cast<int64_t>(base->m_tile->y));
	buf.WriteString(base->m_name);
	buf.WriteInt(static_cast<int64_t>(base->m_facilities.size()));
	for (const auto& it : base->m_facilities) {
		buf.WriteString(it.first);
		buf.WriteInt(refs.facility(it.second));
	}
	buf.WriteInt(static_cast<int64_t>(base->m_pops.size()));
	for (const auto& it : base->m_pops) {
		buf.WriteInt(static_cast<int64_t>(it.first));
		it.second.Serialize(buf, refs.pop(it.second.def));
	}
	// The pop count could not stand in for this: after pops 1 to 3 were made and 2 was destroyed,
	// the count is 2 but the next id is 4.
	buf.WriteInt(static_cast<int64_t>(base->m_next_pop_id));
	return buf;
}

// The items are read and checked before the base is built, so a refusal leaves neither the tile
// nor the slot pointing at a half-made base. The new base is left to the caller and is not entered
// in the base manager here. Manager, state and map must exist already.
Base* Base::Unserialize(types::Buffer& buf, Game* game) {
	auto* bm = game->GetBM();
	if (!bm) {
		throw std::runtime_error("can't deserialize base - no base manager");
	}
	const auto id = static_cast<size_t>(buf.ReadInt());
	// A second base under a spawned id would displace the first and leave it
	// on its tile and in its slot.
	if (id == 0 || bm->GetBase(id)) {
		throw std::runtime_error("can't deserialize base - invalid id: " + std::to_string(id));
	}
	const auto slot_index = static_cast<uint64_t>(buf.ReadInt());
	const backend::State* state = game->GetState();
	// A negative number in the buffer becomes a huge unsigned one, -1 turning into
	// 18446744073709551615, so this one comparison refuses it along with an index past the last
	// slot.
	if (!state || slot_index >= state->slots->GetCount()) {
		throw std::runtime_error("can't deserialize base - invalid slot index: " + std::to_string(slot_index));
	}
	slot::Slot* owner = state->slots->GetSlot(slot_index);
	const std::string faction_id = buf.ReadString();
	faction::Faction* faction = game->GetFaction(faction_id);
	const auto x = static_cast<size_t>(buf.ReadInt());
	const auto y = static_cast<size_t>(buf.ReadInt());
	map::tile::Tile* tile = Base::TileAt(game, x, y);
	const std::string name = buf.ReadString();

	// The count is held against the bytes left before the loop runs on it, so a corrupt or
	// negative one is refused at once. Were an item's overhead 5 bytes, 100 bytes left would admit
	// at most 10 facilities.
	const auto facility_count = static_cast<uint64_t>(buf.ReadInt());
	// A facility takes its id and its reference.
	if (facility_count > buf.GetRemaining() / (2 * types::Buffer::kItemOverhead)) {
		throw std::runtime_error("invalid base facility count: " + std::to_string(facility_count));
	}
	facilities_t facilities;
	for (uint64_t i = 0; i < facility_count; i++) {
		const std::string facility_id = buf.ReadString();
		FacilityDef* def = bm->GetFacilityDefToRead(buf.ReadInt(), facility_id);
		if (!def) {
			throw std::runtime_error("can't deserialize base - facility def not found: " + facility_id);
		}
		facilities.emplace(facility_id, def);
	}

	// By the same figures, 100 bytes left would admit at most 4 pops.
	const auto pop_count = static_cast<uint64_t>(buf.ReadInt());
	// A pop takes five items.
	if (pop_count > buf.GetRemaining() / (5 * types::Buffer::kItemOverhead)) {
		throw std::runtime_error("invalid base pop count: " + std::to_string(pop_count));
	}
	pops_t pops;
	for (uint64_t i = 0; i < pop_count; i++) {
		const auto pop_id = static_cast<size_t>(buf.ReadInt());
		Pop pop(game);
		pop.Unserialize(buf, game);
		pops[pop_id] = pop;
	}
	const auto next_pop_id = static_cast<size_t>(buf.ReadInt());
	return new Base(game, id, owner, faction, tile, name, facilities, pops, next_pop_id);
}

// Finds the tile a record names, or throws. The missing map is tested first, since the comparisons
// after it read the map's size, and both come before GetTile is asked for the tile.
map::tile::Tile* Base::TileAt(Game* game, size_t x, size_t y) {
	const map::Map* map = game->GetMap();
	if (!map || x >= map->GetWidth() || y >= map->GetHeight()) {
		throw std::runtime_error("can't deserialize base - invalid tile: " + std::to_string(x) + " " +
			std::to_string(y) + (map ? "" : " (no map)"));
	}
	map::tile::Tile* tile = map->GetTile(x, y);
	// The grid holds every other column of a row: coordinates between two
	// tiles would name a neighbour.
	if (tile->x != x || tile->y != y) {
		// In a row whose tiles stand at x 0, 2 and 4, an x of 3 can lie within the width and still
		// match no tile, so it is refused here.
		throw std::runtime_error(
			"can't deserialize base - invalid tile: " + std::to_string(x) + " " + std::to_string(y));
	}
	return tile;
}

// Builds a new script object on each call. Its members hold the shared cell and not the base
// itself: those that read start from Live, those that change the base start from writer.
osk::Value* Base::Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (!m_self) {
		// Made on the first call and reused afterwards, so objects from different calls lose the
		// base together.
		m_self = std::make_shared<Base*>(this);
	}
	const self_t self = m_self;
	typedef osk::callable::Native::executor_t executor_t;
	const auto native = [space, ctx](executor_t executor) {
		return new osk::callable::Native(space, ctx, std::move(executor));
	};
	// A member that changes the base passes the write guard before anything
	// else; null for a base being despawned, whose changes are ignored.
	const auto writer = [self](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							osk::ExecutionPointer& ep) -> Base* {
		// The guard comes before the despawning test, so a caller without write access gets its
		// error even for a base that is on its way out.
		Base* base = Live(self, ctx, si, ep);
		base->m_game->CheckRW(space, ctx, si, ep);
		return base->m_despawning ? nullptr : base;
	};
// Each body becomes the body of a lambda, so its return answers the script call. The preprocessor
// does not see braces as grouping: a comma in a body has to stand inside parentheses, or the body
// is split into a further macro argument. The void cast keeps writer from counting as unused in
// members that only read.
#define BASE_MEMBER(_name, _body)                                                                                \
	members.emplace(_name, native([self, writer](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, \
							   osk::ExecutionPointer& ep, const args_t& args) -> osk::Value* {                      \
		(void)writer;                                                                                                \
		_body                                                                                                        \
	}))

	osk::value::Object::properties_t members;
	members.emplace("id", new osk::value::Int(space, static_cast<int64_t>(m_id)));
	members.emplace("name", new osk::value::String(space, m_name));
	BASE_MEMBER("get_owner", {
		(void)args;
		return OwnerObject(Live(self, ctx, si, ep)->m_owner, space, ctx, si, ep);
	});
	BASE_MEMBER("get_tile", {
		(void)args;
		return Live(self, ctx, si, ep)->m_tile->Wrap(space, ctx, si, ep);
	});
	// The key is recorded in m_custom_keys along with the value, and unset removes it from both,
	// so the two have to change together.
	BASE_MEMBER("set", {
		Base* base = writer(space, ctx, si, ep);
		if (!base) {
			// Returned before the arguments are looked at, so on a despawning base even a
			// malformed call is ignored.
			return new osk::value::Undefined(space);
		}
		osk::ExpectArgs(args, 2, ctx, si, ep);
		methods::SetCustomValue(base, base->m_custom_keys, StringArg(args, 0, ctx, si, ep), args[1]);
		return new osk::value::Undefined(space);
	});
	BASE_MEMBER("unset", {
		Base* base = writer(space, ctx, si, ep);
		if (!base) {
			return new osk::value::Undefined(space);
		}
		osk::ExpectArgs(args, 1, ctx, si, ep);
		const std::string key = StringArg(args, 0, ctx, si, ep);
		base->UnsetCustomValue(key);
		base->m_custom_keys.erase(key);
		return new osk::value::Undefined(space);
	});
	BASE_MEMBER("has", {
		Base* base = Live(self, ctx, si, ep);
		osk::ExpectArgs(args, 1, ctx, si, ep);
		return new osk::value::Bool(space, base->HasCustomValue(StringArg(args, 0, ctx, si, ep)));
	});
	BASE_MEMBER("get", {
		Base* base = Live(self, ctx, si, ep);
		osk::ExpectArgs(args, 1, ctx, si, ep);
		osk::Value* value = base->GetCustomValue(StringArg(args, 0, ctx, si, ep));
		return value ? value : new osk::value::Undefined(space);
	});
	// The steps are ordered to keep the id counter intact: the properties are checked, then the
	// definition is found, then the variant is settled, and only then does m_next_pop_id move. A
	// refused call, such as one with an unknown type or a slave's without a variant, uses up no id
	// and stores no pop.
	BASE_MEMBER("create_pop", {
		Base* base = writer(space, ctx, si, ep);
		if (!base) {
			return new osk::value::Undefined(space);
		}
		osk::ExpectArgs(args, 1, ctx, si, ep);
		const auto* data =
			static_cast<osk::value::Object*>(osk::ExpectArgType(args, 0, osk::Value::T_OBJECT, ctx, si, ep));
		const osk::Value* type = Find(data, "type");
		if (!type) {
			throw osk::Exception(osk::EC_INVALID_CALL, "Property 'type' is expected but not found", ctx, si, ep);
		}
		CheckType("type", type, osk::Value::T_STRING, ctx, si, ep);
		const osk::Value* worked_tile = Find(data, "worked_tile");
		if (worked_tile) {
			// Anything but a tile object is refused by its class, which a
			// value that is no object at all does not have.
			const std::string found = worked_tile->type == osk::Value::T_OBJECT
				? static_cast<const osk::value::Object*>(worked_tile)->GetObjectClass()
				: worked_tile->GetTypeString();
			if (worked_tile->type != osk::Value::T_OBJECT || found != map::tile::Tile::CLASS_NAME) {
				throw osk::Exception(osk::EC_INVALID_CALL,
					"Value is expected to be object of class " + map::tile::Tile::CLASS_NAME + ", found class: " + found,
					ctx, si, ep);
			}
		}
		// The variant the master drew, which its events carry (without one
		// the master draws it here, and a slave refuses); a pop made again
		// by a rollback brings the variant it had.
		const osk::Value* given_variant = Find(data, "variant");
		if (given_variant) {
			CheckType("variant", given_variant, osk::Value::T_INT, ctx, si, ep);
			const int64_t number = static_cast<const osk::value::Int*>(given_variant)->value;
			// The variant is kept as a byte, so without this test 256 would turn into 0.
			if (number < 0 || number > 255) {
				throw osk::Exception(osk::EC_INVALID_CALL,
					"Property 'variant' must be from 0 to 255, found: " + std::to_string(number), ctx, si, ep);
			}
		}
		// A pop made again by a rollback also keeps its id, so the base's ids
		// stay the master's.
		const osk::Value* given_id = Find(data, "id");
		if (given_id) {
			CheckType("id", given_id, osk::Value::T_INT, ctx, si, ep);
			const int64_t number = static_cast<const osk::value::Int*>(given_id)->value;
			// With the next id at 4, ids 1 to 3 pass while 0 and 4 are refused, so the counter
			// does not have to move for a given id. Negative numbers fail the first test, before
			// the cast could make them huge.
			if (number < 1 || static_cast<uint64_t>(number) >= base->m_next_pop_id) {
				throw osk::Exception(osk::EC_INVALID_CALL,
					"Property 'id' must be a pop id the base gave out, found: " + std::to_string(number), ctx, si,
					ep);
			}
			// AddPop would overwrite the pop that has this id, so a clash is refused before it
			// gets there.
			if (base->m_pops.count(static_cast<size_t>(number))) {
				throw osk::Exception(osk::EC_GAME, "Base already has pop " + std::to_string(number), ctx, si, ep);
			}
		}
		const PopDef* def =
			base->GetPopDef(space, ctx, si, ep, static_cast<const osk::value::String*>(type)->Text());
		const uint8_t variant = given_variant
			? static_cast<uint8_t>(static_cast<const osk::value::Int*>(given_variant)->value)
			: DrawPopVariant(base, base->m_game, ctx, si, ep);
		const size_t id =
			given_id ? static_cast<size_t>(static_cast<const osk::value::Int*>(given_id)->value) : base->m_next_pop_id++;
		Pop& stored = base->AddPop(Pop(base, id, def, variant));
		return stored.Wrap(space, ctx, si, ep);
	});
	// Draws a variant and leaves the base as it is, hence Live and not writer. The result can be
	// passed to create_pop as its variant; on a slave the draw raises.
	BASE_MEMBER("pick_pop_variant", {
		Base* base = Live(self, ctx, si, ep);
		osk::ExpectArgs(args, 0, ctx, si, ep);
		return new osk::value::Int(space, DrawPopVariant(base, base->m_game, ctx, si, ep));
	});
	BASE_MEMBER("destroy_pop", {
		Base* base = writer(space, ctx, si, ep);
		if (!base) {
			return new osk::value::Undefined(space);
		}
		osk::ExpectArgs(args, 1, ctx, si, ep);
		const Pop* pop = Pop::Unwrap(osk::ExpectArgObjectClass(args, 0, Pop::CLASS_NAME, ctx, si, ep));
		if (!pop) {
			throw osk::Exception(osk::EC_GAME, "Pop no longer exists", ctx, si, ep);
		}
		const size_t pop_id = pop->id;
		if (!base->m_pops.count(pop_id)) {
			throw osk::Exception(osk::EC_GAME, "Base does not have pop " + std::to_string(pop_id), ctx, si, ep);
		}
		base->RemovePop(pop_id);
		return new osk::value::Undefined(space);
	});
	// Adding a tile twice is an error and not a silent success, and the update is queued only once
	// the set has changed. The test looks at this base's own tiles, not at those of other bases.
	BASE_MEMBER("add_worked_tile", {
		Base* base = writer(space, ctx, si, ep);
		if (!base) {
			return new osk::value::Undefined(space);
		}
		map::tile::Tile* tile = TileArg(args, ctx, si, ep);
		if (!base->m_worked_tiles.insert(tile).second) {
			throw osk::Exception(osk::EC_GAME, "This tile is already worked", ctx, si, ep);
		}
		base->m_game->GetBM()->QueueBaseUpdate(base);
		return new osk::value::Undefined(space);
	});
	BASE_MEMBER("remove_worked_tile", {
		Base* base = writer(space, ctx, si, ep);
		if (!base) {
			return new osk::value::Undefined(space);
		}
		map::tile::Tile* tile = TileArg(args, ctx, si, ep);
		if (!base->m_worked_tiles.erase(tile)) {
			throw osk::Exception(osk::EC_GAME, "This tile is not worked", ctx, si, ep);
		}
		base->m_game->GetBM()->QueueBaseUpdate(base);
		return new osk::value::Undefined(space);
	});
	BASE_MEMBER("is_tile_worked", {
		Base* base = Live(self, ctx, si, ep);
		map::tile::Tile* tile = TileArg(args, ctx, si, ep);
		return new osk::value::Bool(space, base->m_worked_tiles.count(tile) != 0);
	});
	BASE_MEMBER("get_pops", {
		Base* base = Live(self, ctx, si, ep);
		osk::ExpectArgs(args, 0, ctx, si, ep);
		std::vector<osk::Value*> elements;
		elements.reserve(base->m_pops.size());
		for (auto& it : base->m_pops) {
			elements.push_back(it.second.Wrap(space, ctx, si, ep));
		}
		return new osk::value::Array(space, std::move(elements));
	});
	BASE_MEMBER("get_facilities", {
		Base* base = Live(self, ctx, si, ep);
		osk::ExpectArgs(args, 0, ctx, si, ep);
		osk::value::Object::properties_t facilities;
		for (const auto& it : base->m_facilities) {
			facilities.emplace(it.first,
				new osk::value::Object(space, ctx, si, ep,
					{
						{ "name", new osk::value::String(space, it.second->name) },
						{ "description", new osk::value::String(space, it.second->description) },
						{ "cost", new osk::value::Int(space, static_cast<int64_t>(it.second->cost)) },
					}));
		}
		return new osk::value::Object(space, ctx, si, ep, std::move(facilities));
	});
	BASE_MEMBER("has_facility", {
		Base* base = Live(self, ctx, si, ep);
		osk::ExpectArgs(args, 1, ctx, si, ep);
		return new osk::value::Bool(space, base->m_facilities.count(StringArg(args, 0, ctx, si, ep)) != 0);
	});
	BASE_MEMBER("add_facility", {
		Base* base = writer(space, ctx, si, ep);
		if (!base) {
			return new osk::value::Undefined(space);
		}
		osk::ExpectArgs(args, 1, ctx, si, ep);
		base->AddFacility(space, ctx, si, ep, StringArg(args, 0, ctx, si, ep));
		return new osk::value::Undefined(space);
	});
	BASE_MEMBER("get_size", {
		Base* base = Live(self, ctx, si, ep);
		osk::ExpectArgs(args, 0, ctx, si, ep);
		return new osk::value::Int(space, static_cast<int64_t>(base->m_pops.size()));
	});
	BASE_MEMBER("get_workable_tiles", {
		Base* base = Live(self, ctx, si, ep);
		osk::ExpectArgs(args, 0, ctx, si, ep);
		return base->GetWorkableTiles(space, ctx, si, ep);
	});
	BASE_MEMBER("get_worked_tiles", {
		Base* base = Live(self, ctx, si, ep);
		osk::ExpectArgs(args, 0, ctx, si, ep);
		std::vector<osk::Value*> elements;
		elements.reserve(base->m_worked_tiles.size());
		for (auto* tile : base->m_worked_tiles) {
			elements.push_back(tile->Wrap(space, ctx, si, ep));
		}
		return new osk::value::Array(space, std::move(elements));
	});
	// Goes through the event's tiles and leaves out the worked ones: with A, B and C workable and
	// B worked, the answer is A and C, in the event's order. A worked tile that the event did not
	// name does not appear.
	BASE_MEMBER("get_unworked_tiles", {
		osk::ExpectArgs(args, 0, ctx, si, ep);
		const auto* workable =
			static_cast<osk::value::Array*>(Live(self, ctx, si, ep)->GetWorkableTiles(space, ctx, si, ep));
		// The handlers may have despawned the base.
		Base* base = Live(self, ctx, si, ep);
		std::vector<osk::Value*> elements;
		elements.reserve(workable->elements.size());
		for (osk::Value* element : workable->elements) {
			if (!base->m_worked_tiles.count(map::tile::Tile::Unwrap(element))) {
				elements.push_back(element);
			}
		}
		return new osk::value::Array(space, std::move(elements));
	});
	BASE_MEMBER("get_intake", {
		Base* base = Live(self, ctx, si, ep);
		osk::ExpectArgs(args, 0, ctx, si, ep);
		return base->GetIntake(space, ctx, si, ep);
	});
	BASE_MEMBER("get_consumption", {
		Base* base = Live(self, ctx, si, ep);
		osk::ExpectArgs(args, 0, ctx, si, ep);
		return base->GetConsumption(space, ctx, si, ep);
	});
	// Without an owner the list is empty. The choices are collected first and sorted afterwards,
	// so the order scripts see does not hang on how the owner's container is walked.
	BASE_MEMBER("get_production_choices", {
		Base* base = Live(self, ctx, si, ep);
		osk::ExpectArgs(args, 0, ctx, si, ep);
		std::vector<const production::Production*> choices;
		if (base->m_owner) {
			choices.reserve(base->m_owner->GetProductionChoices().size());
			for (const auto& it : base->m_owner->GetProductionChoices()) {
				choices.push_back(it.second);
			}
		}
		std::sort(choices.begin(), choices.end(), [](const production::Production* a, const production::Production* b) {
			// Equal list orders fall back to the id, which settles ties: order 2 with id a, order
			// 1 with id z and order 1 with id b come out as b, z, a.
			const uint8_t order_a = a->GetListOrder();
			const uint8_t order_b = b->GetListOrder();
			return order_a != order_b ? order_a < order_b : a->id < b->id;
		});
		std::vector<osk::Value*> elements;
		elements.reserve(choices.size());
		for (const auto* choice : choices) {
			elements.push_back(choice->Wrap(space, ctx, si, ep));
		}
		return new osk::value::Array(space, std::move(elements));
	});
	BASE_MEMBER("get_production", {
		Base* base = Live(self, ctx, si, ep);
		osk::ExpectArgs(args, 0, ctx, si, ep);
		// A base read back from its record has no choice until one is set.
		if (!base->m_production) {
			return new osk::value::Undefined(space);
		}
		return base->m_production->Wrap(space, ctx, si, ep);
	});
	BASE_MEMBER("set_production", {
		Base* base = writer(space, ctx, si, ep);
		if (!base) {
			return new osk::value::Undefined(space);
		}
		osk::ExpectArgs(args, 1, ctx, si, ep);
		base->SetProduction(space, ctx, si, ep, StringArg(args, 0, ctx, si, ep));
		return new osk::value::Undefined(space);
	});
#undef BASE_MEMBER

	// The setter passed here refuses assignments to the object's properties, so a script cannot
	// replace a member or the copied id and name; changes go through the members.
	return new osk::value::Object(space, ctx, si, ep, std::move(members), CLASS_NAME, this,
		[](osk::Wrappable* wrapobj, const std::string&, osk::Value*, gc::Space*, osk::context::Context* ctx,
			const osk::si_t& si, osk::ExecutionPointer& ep) {
			if (wrapobj) {
				throw osk::Exception(osk::EC_INVALID_ASSIGNMENT, "Property does not exist", ctx, si, ep);
			}
		});
}

// Checks nothing itself: the value has to be known as an object of class Base beforehand, since
// both casts are static. References are followed first.
Base* Base::Unwrap(osk::Value* value) {
	const osk::Value* object = value->Deref();
	return static_cast<Base*>(static_cast<const osk::value::Object*>(object)->GetWrapobj());
}

// Has value serialization carry a base as its id alone, so the reading side must already have a
// base with that id. The once flag makes repeated calls, also from several threads, register a
// single time.
void Base::RegisterValueSerializer() {
	static std::once_flag once;
	std::call_once(once, []() {
		methods::RegisterValueClass(
			CLASS_NAME,
			[](types::Buffer* buf, osk::Wrappable* wrapobj) {
				buf->WriteInt(static_cast<int64_t>(static_cast<Base*>(wrapobj)->m_id));
			},
			[](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				Game* game, types::Buffer* buf) -> osk::Value* {
				const auto id = static_cast<size_t>(buf->ReadInt());
				// A missing game or base manager ends in the same error as an unknown id, so the
				// reader has one failure to handle.
				Base* base = game && game->GetBM() ? game->GetBM()->GetBase(id) : nullptr;
				if (!base) {
					throw osk::ObjectNotFound("base not found: " + std::to_string(id));
				}
				return base->Wrap(space, ctx, si, ep);
			});
	});
}

}  // namespace base
}  // namespace backend
}  // namespace game
