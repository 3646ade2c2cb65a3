/*
 * Owns the bases of a running game and the definitions of their pops and facilities, and offers
 * both to scripts as the "BaseManager" object. Scripts define and spawn through the members that
 * Wrap builds, and snapshots arrive through Unserialize; both paths to a base end in SpawnBase.
 * Changes for the view gather in one merged entry per base until PushUpdates turns them into
 * frontend requests, while a separate queue holds the bases whose "update_base" handlers
 * TriggerUpdates is to run. Undefined definitions are kept in retired lists instead of being
 * deleted, since bases hold raw pointers to them. Two mutexes guard shared state: one for the pop
 * definition and base tables, one for the update queue and its failures.
 */
#include "game/backend/base/BaseManager.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "game/backend/AdoptListed.h"
#include "game/backend/Game.h"
#include "game/backend/NextIdCheck.h"
#include "game/backend/RetiredForms.h"
#include "game/backend/ManagerMethods.h"
#include "game/backend/Player.h"
#include "game/backend/State.h"
#include "game/backend/base/Base.h"
#include "game/backend/base/FacilityDef.h"
#include "game/backend/base/PopDef.h"
#include "game/backend/base/production/Facility.h"
#include "game/backend/base/production/Production.h"
#include "game/backend/slot/Slots.h"
#include "game/backend/faction/Faction.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/slot/Slot.h"
#include "gc/Reachable.h"
#include "osk/Bindings.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/callable/Native.h"
#include "osk/value/Array.h"
#include "osk/value/Bool.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"

namespace game {
namespace backend {
namespace base {

namespace {

// Per pop definition id, the texture keys of its renders.
typedef std::vector<std::pair<std::string, std::vector<std::string>>> pop_render_keys_t;

const std::string BASE_MANAGER = "BaseManager";
typedef std::vector<osk::Value*> args_t;

using methods::StringArg;

// Reads the properties of a script definition, failing with the script error
// of the first one that is missing or of another type.
class Props {
public:
	// Keeps the object, si and ep by pointer or reference, so an instance must not outlive the
	// script call it was made for.
	Props(const osk::value::Object* object, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		: m_object(object)
		, m_ctx(ctx)
		, m_si(si)
		, m_ep(ep) {}

	// Since this never returns, callers can use a pointer right after the check that calls it.
	[[noreturn]] void Fail(const std::string& error_class, const std::string& reason) const {
		throw osk::Exception(error_class, reason, m_ctx, m_si, m_ep);
	}

	// A missing key, a null entry and an explicit undefined all count as absent and give nullptr.
	// A value that is present with the wrong type is still an error, so a caller never mistakes a
	// mistyped property for an omitted one.
	osk::Value* Optional(const std::string& key, osk::Value::type_t type) const {
		const auto it = m_object->GetProperties().find(key);
		if (it == m_object->GetProperties().end() || !it->second) {
			return nullptr;
		}
		osk::Value* value = it->second->Deref();
		if (value->type == osk::Value::T_UNDEFINED) {
			return nullptr;
		}
		if (value->type != type) {
			Fail(osk::EC_INVALID_CALL,
				"Property '" + key + "' is expected to be " + osk::Value::GetTypeStringStatic(type) +
					", found: " + value->GetTypeString());
		}
		return value;
	}
	osk::Value* Required(const std::string& key, osk::Value::type_t type) const {
		osk::Value* value = Optional(key, type);
		if (!value) {
			Fail(osk::EC_INVALID_CALL, "Property '" + key + "' is expected but not found");
		}
		return value;
	}
	const std::string& String(const std::string& key) const {
		return static_cast<osk::value::String*>(Required(key, osk::Value::T_STRING))->Text();
	}
	// Keeps the order of the script array. One element that is missing or not an object fails the
	// whole list, so no shortened list comes back.
	PopDef::renders_t Renders(gc::Space* space, const std::string& key) const {
		const auto* array = static_cast<osk::value::Array*>(Required(key, osk::Value::T_ARRAY));
		PopDef::renders_t renders;
		renders.reserve(array->elements.size());
		for (osk::Value* element : array->elements) {
			const osk::Value* value = element ? element->Deref() : nullptr;
			if (!value || value->type != osk::Value::T_OBJECT) {
				Fail(osk::EC_INVALID_CALL, "Pop render elements must be objects");
			}
			renders.push_back(sprite_render_t::FromObject(
				space, m_ctx, m_si, m_ep, static_cast<const osk::value::Object*>(value)->GetProperties()));
		}
		return renders;
	}

private:
	const osk::value::Object* const m_object;
	osk::context::Context* const m_ctx;
	const osk::si_t& m_si;
	osk::ExecutionPointer& m_ep;
};

// A shared cell holding the manager's address. Script functions copy the shared pointer, so the
// cell outlives the manager, whose destructor sets the address inside it to null.
typedef std::shared_ptr<BaseManager*> manager_self_t;

// Script members go through this on each call instead of capturing the manager itself: a script
// may keep a member after the manager is destroyed, and then gets a script error in place of a
// dangling pointer.
BaseManager* Live(const manager_self_t& self, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (!*self) {
		throw osk::Exception(osk::EC_GAME, "Base manager no longer exists", ctx, si, ep);
	}
	return *self;
}

// The returned function holds the bare pointer and wraps the base when it is called, so the base
// must stay alive until the trigger has built its arguments. DespawnBase therefore deletes its
// base after the trigger.
osk::Wrappable::f_args_t BaseArgs(Base* base) {
	return [base](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			   std::map<std::string, osk::Value*>& args) { args.emplace("base", base->Wrap(space, ctx, si, ep)); };
}

}  // namespace

// Without a game state there is no garbage collector space to register with, and the wrappable
// gets a null one.
BaseManager::BaseManager(Game* game)
	: osk::GCWrappable(game->GetState() ? game->GetState()->GetGCSpace() : nullptr)
	, m_game(game)
	, m_self(std::make_shared<BaseManager*>(this)) {
	Base::RegisterValueSerializer();
	Pop::RegisterValueSerializer();
}

BaseManager::~BaseManager() {
	*m_self = nullptr;
	// A pop definition is either in the table or in the retired list, as undefining moves it from
	// one to the other. The two loops therefore delete it once.
	for (auto& it : m_pop_defs) {
		delete it.second;
	}
	m_pop_defs.clear();
	for (auto* def : m_retired_pop_defs) {
		delete def;
	}
	for (auto& it : m_bases) {
		delete it.second;
	}
	m_bases.clear();
	m_base_updates.clear();
	// Facility definitions go with the last production choice that shares
	// them, which a slot may hold past this manager.
	m_facility_defs.clear();
	m_retired_facility_defs.clear();
}

// The pointer stays usable after the lock is released, even if the id is undefined meanwhile,
// because undefining moves the definition to the retired list and the destructor is what frees it.
const PopDef* BaseManager::GetPopDef(const std::string& id) const {
	std::lock_guard guard(m_tables_mutex);
	const auto it = m_pop_defs.find(id);
	return it == m_pop_defs.end() ? nullptr : it->second;
}

// Reference 0 means the form now registered under the id. Other references are resolved among the
// retired forms read by the latest Unserialize.
const PopDef* BaseManager::GetPopDefToRead(const int64_t ref, const std::string& id) const {
	if (ref == 0) {
		return GetPopDef(id);
	}
	return ResolveForm<const PopDef>(ref, id, nullptr, m_read_pop_defs,
		[](const PopDef& def) -> const std::string& { return def.id; }, "base pop def");
}

// Gives a share in the definition, for a holder that may outlive this manager.
// GetFacilityDefToRead resolves the same references but leaves the ownership here.
std::shared_ptr<const FacilityDef> BaseManager::ShareFacilityDefToRead(const int64_t ref, const std::string& id) const {
	return ref == 0 ? ShareFacilityDef(id) : ReadFacilityDef(ref, id);
}

FacilityDef* BaseManager::GetFacilityDefToRead(const int64_t ref, const std::string& id) const {
	return ref == 0 ? GetFacilityDef(id) : ReadFacilityDef(ref, id).get();
}

// References count from 1 in the order the retired forms were read. With three forms read, 1 to 3
// map to indexes 0 to 2, while 4, 0 and negative numbers throw. The result refers into the list
// itself, so it must be copied before the list changes.
const std::shared_ptr<FacilityDef>& BaseManager::ReadFacilityDef(const int64_t ref, const std::string& id) const {
	if (ref < 1 || static_cast<uint64_t>(ref) > m_read_facility_defs.size()) {
		throw std::runtime_error("invalid base facility def reference: " + std::to_string(ref));
	}
	const auto& def = m_read_facility_defs[static_cast<size_t>(ref - 1)];
	// A reference within range can still point to another definition's form, so the id has to
	// agree too.
	if (def->id != id) {
		throw std::runtime_error("base facility def reference " + std::to_string(ref) + " is not " + id);
	}
	return def;
}

FacilityDef* BaseManager::GetFacilityDef(const std::string& id) const {
	const auto it = m_facility_defs.find(id);
	return it == m_facility_defs.end() ? nullptr : it->second.get();
}

std::shared_ptr<const FacilityDef> BaseManager::ShareFacilityDef(const std::string& id) const {
	const auto it = m_facility_defs.find(id);
	return it == m_facility_defs.end() ? nullptr : it->second;
}

// Gives nullptr for an id not in the table. Code that has run script handlers uses this to find
// out whether a base survived them, since a handler can delete it.
Base* BaseManager::GetBase(size_t id) const {
	std::lock_guard guard(m_tables_mutex);
	const auto it = m_bases.find(id);
	return it == m_bases.end() ? nullptr : it->second;
}

// Takes ownership of def. The define request goes out even when the id is already taken, and
// carries the form number, so that the view can tell this form from the registered one.
void BaseManager::DefinePop(PopDef* def) {
	Log("Defining base pop ('" + def->id + "')");
	FrontendRequest fr(FrontendRequest::FR_BASE_POP_DEFINE);
	fr.data.base_pop_define.serialized_popdef = new std::string(def->Serialize().ToString());
	fr.data.base_pop_define.form = def->form;
	std::lock_guard guard(m_tables_mutex);
	// The order list grows only when the table did, so a second definition of "a" leaves one "a"
	// in each. The rejected definition goes to the retired list, which still frees it at the end.
	if (m_pop_defs.emplace(def->id, def).second) {
		m_pop_def_order.push_back(def->id);
	} else {
		// The first definition stays registered.
		m_retired_pop_defs.push_back(def);
	}
	m_game->AddFrontendRequest(fr);
}

// An unknown id changes no table and raises no error, but the request to the view is sent all the
// same.
void BaseManager::UndefinePop(const std::string& id) {
	Log("Undefining base pop ('" + id + "')");
	{
		std::lock_guard guard(m_tables_mutex);
		const auto it = m_pop_defs.find(id);
		if (it != m_pop_defs.end()) {
			// Pops may still use it.
			m_retired_pop_defs.push_back(it->second);
			m_pop_defs.erase(it);
			// The id must leave the order list together with the table: Serialize and
			// get_pop_renders look up each ordered id with at(), which throws for one that is
			// missing.
			std::erase(m_pop_def_order, id);
		}
	}
	FrontendRequest fr(FrontendRequest::FR_BASE_POP_UNDEFINE);
	fr.data.base_pop_undefine.popdef_id = new std::string(id);
	m_game->AddFrontendRequest(fr);
}

// Takes ownership of def. Under an id already in use the first definition stays and the new one is
// retired at once, without touching the facility's event.
void BaseManager::DefineFacility(FacilityDef* def) {
	Log("Defining base facility ('" + def->id + "')");
	// Ownership moves into the shared pointer before the table is touched, so the definition is
	// freed if the insertion throws.
	std::shared_ptr<FacilityDef> shared(def);
	if (!m_facility_defs.emplace(def->id, shared).second) {
		m_retired_facility_defs.push_back(std::move(shared));
		return;
	}
	if (m_game) {
		m_game->KeepFacilityEvent(def->id);
	}
}

void BaseManager::UndefineFacility(const std::string& id) {
	Log("Undefining base facility ('" + id + "')");
	const auto it = m_facility_defs.find(id);
	if (it != m_facility_defs.end()) {
		// The retired list takes its share before the table entry goes. Otherwise the definition
		// could be freed here while bases still hold raw pointers to it.
		m_retired_facility_defs.push_back(it->second);
		m_facility_defs.erase(it);
		if (m_game) {
			m_game->DropFacilityEvent(id);
		}
	}
}

// Brings the registered facilities in line with the listed ones by giving AdoptListed the
// operations it needs on this table. Retiring and defining go through the normal methods, so the
// facility events follow along.
void BaseManager::AdoptFacilityDefs(std::vector<std::unique_ptr<FacilityDef>> listed) {
	// In id order, so that every client logs the same lines.
	std::vector<std::string> held;
	held.reserve(m_facility_defs.size());
	for (const auto& it : m_facility_defs) {
		held.push_back(it.first);
	}
	std::sort(held.begin(), held.end());
	listed_registry_t<FacilityDef> registry;
	registry.key = [](const FacilityDef& def) { return def.id; };
	registry.find = [this](const std::string& id) -> const FacilityDef* { return GetFacilityDef(id); };
	// Two definitions are the same when their serialized bytes are equal. A difference that
	// Serialize does not write is therefore not seen as one.
	registry.same = [](const FacilityDef& held, const FacilityDef& listed) {
		return held.Serialize().ToString() == listed.Serialize().ToString();
	};
	registry.retire = [this](const std::string& id) { UndefineFacility(id); };
	registry.define = [this](FacilityDef* def) { DefineFacility(def); };
	AdoptListed(std::move(listed), held, registry);
}

// Marks the base for the next TriggerUpdates. The queue is a set, so several marks before that
// step give one handler run. It holds bare pointers, which is why the code that deletes a base
// takes it out of the queue first.
void BaseManager::QueueBaseUpdate(Base* base) {
	// A base in its despawn handlers is about to be deleted.
	if (base->m_despawning) {
		return;
	}
	std::lock_guard guard(m_update_queue_mutex);
	m_update_queue.insert(base);
}

// Returns a copy and leaves the queue as it is; TriggerUpdates is what empties it.
std::vector<Base*> BaseManager::GetQueuedUpdates() {
	std::lock_guard guard(m_update_queue_mutex);
	return { m_update_queue.begin(), m_update_queue.end() };
}

void BaseManager::RefreshBase(Base* base) {
	AddBaseUpdate(base, BO_CHANGE);
}

// Merges op into the base's one waiting entry, so that the view gets the net effect. Spawn and
// then change gives both bits; change and then despawn gives the despawn alone; spawn and then
// despawn removes the entry, and the view never hears of that base.
void BaseManager::AddBaseUpdate(Base* base, uint8_t op) {
	if (base->m_despawning) {
		return;
	}
	auto it = m_base_updates.find(base->m_id);
	if (it == m_base_updates.end()) {
		it = m_base_updates.emplace(base->m_id, base_update_t{ 0, base }).first;
	}
	uint8_t& ops = it->second.ops;
	if (op == BO_DESPAWN) {
		// The view has not been told of this base yet, so there is nothing for it to remove.
		if (ops & BO_SPAWN) {
			m_base_updates.erase(it);
		} else {
			ops = BO_DESPAWN;
		}
	} else if (ops & BO_DESPAWN) {
		ops &= ~BO_DESPAWN;
		// A spawn under an id whose despawn is still waiting cancels that despawn and drops the
		// entry with its old base pointer. The change that SpawnBase records afterwards then opens
		// a new entry with the new pointer.
		if (op == BO_SPAWN) {
			m_base_updates.erase(it);
		} else {
			ops |= BO_CHANGE;
		}
	} else {
		ops |= op;
	}
}

// Settles the base's name and reserves it. A free given name is kept; a taken one becomes the sole
// candidate and gets a number, so a second "Alpha" turns into "Alpha 2". An empty name is drawn
// from the faction's water or land list, depending on the tile.
void BaseManager::ChooseName(Base* base) {
	if (!base->m_name.empty() && !m_base_names.count(base->m_name)) {
		m_base_names.insert(base->m_name);
		return;
	}
	std::vector<std::string> own;
	const std::vector<std::string>* candidates = &own;
	if (!base->m_name.empty()) {
		own.push_back(base->m_name);
	} else {
		// Without a faction there is no list to draw from: the name stays empty.
		Player* player = base->m_owner ? base->m_owner->GetPlayer() : nullptr;
		faction::Faction* faction = player ? player->GetFaction() : nullptr;
		if (faction) {
			candidates =
				base->GetTile()->is_water ? &faction->base_names.water : &faction->base_names.land;
		}
	}
	// The first free try in pass order, then candidate order. Each candidate
	// resumes at its remembered pass and stops where it could no longer win,
	// so every taken try is passed over once in a game, not once per base.
	size_t best_pass = SIZE_MAX;
	// Say the list is A, B, and "A" is taken. A resumes at pass 1, skips to 2 and takes "A 2" for
	// now; B is then tried at pass 1 and, being free, replaces it. Were "B" taken as well, B would
	// stop before pass 2, as an equal pass does not win, and "A 2" would stay.
	for (const auto& candidate : *candidates) {
		// The reference writes back into the table, so the pass reached is remembered for the next
		// base. A winning pass is not stepped over here; the next search finds it taken and moves
		// on. Skipping earlier passes is right because despawning a base does not release its
		// name.
		size_t& pass = m_name_passes.try_emplace(candidate, 1).first->second;
		for (; pass < best_pass; pass++) {
			std::string name = pass == 1 ? candidate : candidate + " " + std::to_string(pass);
			if (!m_base_names.count(name)) {
				base->m_name = std::move(name);
				best_pass = pass;
				break;
			}
		}
	}
	m_base_names.insert(base->m_name);
}

// Takes ownership of the base and puts it into play. The name is settled first, because the log
// line, the view's request and the handlers all use it.
void BaseManager::SpawnBase(
	gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&, Base* base) {
	ChooseName(base);
	Log("Spawning base #" + std::to_string(base->m_id) + " ( " + base->m_name + " ) at " +
		base->GetTile()->ToString());
	auto it = m_bases.find(base->m_id);
	if (it != m_bases.end() && it->second != base) {
		// A base replaced under its id is gone from play; it must not be
		// left to dangle in the tables that point to it.
		Base* old = it->second;
		{
			std::lock_guard guard(m_update_queue_mutex);
			m_update_queue.erase(old);
			m_failed_updates.erase(old->m_id);
		}
		// The new base's constructor may already have made it this tile's base, so the link is
		// cleared only if it still points to the old one.
		if (old->GetTile()->base == old) {
			old->GetTile()->base = nullptr;
		}
		// The entry holds a pointer to the old base, and the spawn recorded below must start from
		// a fresh entry to carry the new one.
		m_base_updates.erase(old->m_id);
		delete old;
	}
	{
		std::lock_guard guard(m_tables_mutex);
		m_bases[base->m_id] = base;
	}
	// Recorded before the handlers run, so that a handler which despawns the base finds the spawn
	// bit and cancels it, and the view sees neither.
	AddBaseUpdate(base, BO_SPAWN);
	const size_t id = base->m_id;
	// The handlers may despawn the base: it is looked up again after them,
	// also when one of them throws.
	const auto changed = [this, id]() {
		if (Base* spawned = GetBase(id)) {
			AddBaseUpdate(spawned, BO_CHANGE);
		}
	};
	// Only the master runs the spawn handlers. Elsewhere the base enters the table and the view
	// without them.
	if (m_game->GetState() && m_game->GetState()->IsMaster()) {
		try {
			m_game->GetState()->TriggerObject(this, "base_spawn", BaseArgs(base));
		} catch (...) {
			changed();
			throw;
		}
	}
	changed();
}

// Removes every base without running despawn handlers and without telling the view, as the waiting
// updates are discarded too. Definitions stay registered.
void BaseManager::DropBases() {
	bases_t bases;
	{
		std::lock_guard guard(m_tables_mutex);
		// The table is emptied in one step under the lock, so another thread's lookup finds no
		// base that is about to be deleted. The deletions then run without holding the lock.
		bases.swap(m_bases);
	}
	{
		std::lock_guard guard(m_update_queue_mutex);
		m_update_queue.clear();
		m_failed_updates.clear();
	}
	for (auto& it : bases) {
		it.second->GetTile()->base = nullptr;
		// Leaves its slot's list as it goes.
		delete it.second;
	}
	m_unprocessed_bases.clear();
	m_base_names.clear();
	// Has to go together with the reserved names. A pass left at 3 would make the next search
	// start at the third try, although the first two are free again.
	m_name_passes.clear();
	m_base_updates.clear();
}

// Takes the base out of play in a fixed order: queues, view entry, tile, table, handlers, and the
// deletion last. The handlers still get the object, but a lookup by its id already fails.
void BaseManager::DespawnBase(
	gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, size_t base_id) {
	const auto it = m_bases.find(base_id);
	if (it == m_bases.end()) {
		throw osk::Exception(osk::EC_GAME, "Base id " + std::to_string(base_id) + " not found", ctx, si, ep);
	}
	Base* base = it->second;
	Log("Despawning base #" + std::to_string(base_id) + " at " + base->GetTile()->ToString());
	{
		std::lock_guard guard(m_update_queue_mutex);
		m_update_queue.erase(base);
		m_failed_updates.erase(base_id);
	}
	// Must come before m_despawning is set, since AddBaseUpdate ignores a base with that flag and
	// the view would keep showing it.
	AddBaseUpdate(base, BO_DESPAWN);
	// From here on the base is gone for the handlers: a change they make
	// would queue it again and revive its entry after it is deleted.
	base->m_despawning = true;
	// A base spawned later on the same tile is the tile's base now.
	if (base->GetTile()->base == base) {
		base->GetTile()->base = nullptr;
	}
	{
		std::lock_guard guard(m_tables_mutex);
		m_bases.erase(it);
	}
	if (m_game->GetState() && m_game->GetState()->IsMaster()) {
		// The handlers see the base once more; it goes after them.
		try {
			m_game->GetState()->TriggerObject(this, "base_despawn", BaseArgs(base));
		} catch (...) {
			// The table no longer owns the base at this point, so it has to be deleted on the
			// failing path as well.
			delete base;
			throw;
		}
	}
	delete base;
}

// Builds and spawns the bases that Unserialize set aside while the game was not running.
void BaseManager::SpawnQueuedBases(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	// A handler that throws interrupts its own base's announcement only:
	// every queued base is spawned, then the first such error goes on. A
	// blob that cannot be read stops the spawning, and the queue stays.
	std::exception_ptr failure;
	for (auto& buf : m_unprocessed_bases) {
		Base* base = Base::Unserialize(buf, m_game);
		try {
			SpawnBase(space, ctx, si, ep, base);
		} catch (const osk::Exception&) {
			if (!failure) {
				failure = std::current_exception();
			}
		}
	}
	// Emptied before the error is passed on, because all these bases are in play by now and a
	// second call must not spawn them again.
	m_unprocessed_bases.clear();
	if (failure) {
		std::rethrow_exception(failure);
	}
}

// Turns the merged entries into requests and clears them. An entry yields at most two requests, a
// spawn and a change, because AddBaseUpdate keeps a despawn on its own; hence the reserve.
std::vector<FrontendRequest> BaseManager::TakeUpdates() {
	std::vector<FrontendRequest> requests;
	requests.reserve(m_base_updates.size() * 2);
	for (const auto& it : m_base_updates) {
		const base_update_t& update = it.second;
		Base* base = update.base;
		// The spawn goes out before the change of the same entry, so that the view knows the base
		// when its details arrive.
		if (update.ops & BO_SPAWN) {
			FrontendRequest fr(FrontendRequest::FR_BASE_SPAWN);
			auto& d = fr.data.base_spawn;
			d.base_id = base->m_id;
			d.slot_index = base->m_owner ? base->m_owner->GetIndex() : 0;
			d.tile_x = base->GetTile()->x;
			d.tile_y = base->GetTile()->y;
			d.render_coords = base->GetRenderCoords();
			d.name = new std::string(base->m_name);
			requests.push_back(std::move(fr));
		}
		if (update.ops & BO_CHANGE) {
			FrontendRequest fr(FrontendRequest::FR_BASE_UPDATE);
			auto& d = fr.data.base_update;
			d.base_id = base->m_id;
			d.slot_index = base->m_owner ? base->m_owner->GetIndex() : 0;
			d.faction_id = new std::string(base->m_faction ? base->m_faction->id : std::string());
			d.name = new std::string(base->m_name);
			d.pops = new FrontendRequest::pops_t();
			d.pops->reserve(base->m_pops.size());
			for (const auto& pop : base->m_pops) {
				const PopDef* def = pop.second.def;
				// A pop without a definition is still sent, with an empty id and form 0, so the
				// number and order of pops match the base. The form tells apart definitions that
				// share an id.
				d.pops->push_back({ def ? def->id : std::string(), pop.second.variant, def ? def->form : 0 });
			}
			requests.push_back(std::move(fr));
		}
		if (update.ops & BO_DESPAWN) {
			FrontendRequest fr(FrontendRequest::FR_BASE_DESPAWN);
			// The id comes from the key, because the base itself has been deleted by the time a
			// despawn entry is read.
			fr.data.base_despawn.base_id = it.first;
			requests.push_back(std::move(fr));
		}
	}
	m_base_updates.clear();
	return requests;
}

// While the game is not running the entries are left in place and go on merging, and the first
// call after the start sends them.
void BaseManager::PushUpdates() {
	if (!m_game->IsRunning()) {
		return;
	}
	for (const auto& fr : TakeUpdates()) {
		m_game->AddFrontendRequest(fr);
	}
}

// Runs the "update_base" handlers for each queued base that still exists. Ids are collected
// instead of pointers, as a handler may delete a base that is still to come.
void BaseManager::TriggerUpdates(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	// Taken out first and run in id order: a handler may queue bases again
	// (for the next step), despawn one still to come or fail, and every
	// peer runs them in the same order. Bases that failed before come again
	// once the handlers have changed.
	const uint64_t handlers = m_game->GetHandlerChanges();
	std::vector<size_t> ids;
	{
		std::lock_guard guard(m_update_queue_mutex);
		ids.reserve(m_update_queue.size());
		for (const Base* base : m_update_queue) {
			ids.push_back(base->m_id);
		}
		m_update_queue.clear();
		for (auto it = m_failed_updates.begin(); it != m_failed_updates.end();) {
			// The stored number is the handler count at the time of the failure. A base that
			// failed at count 5 is left alone while the count is 5 and tried again once it is 6.
			// Queuing the base anew runs it in either case.
			if (it->second != handlers) {
				ids.push_back(it->first);
				it = m_failed_updates.erase(it);
			} else {
				++it;
			}
		}
	}
	std::sort(ids.begin(), ids.end());
	// A base can be both queued and due for a retry. Sorting puts the two equal ids side by side,
	// so unique leaves one run.
	ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
	std::exception_ptr error;
	for (const size_t id : ids) {
		Base* base = GetBase(id);
		if (!base) {
			continue;
		}
		try {
			// Runs without the queue lock, since a handler may end up in QueueBaseUpdate, which
			// takes that lock itself.
			m_game->Trigger(space, ctx, si, ep, "update_base", BaseArgs(base));
			std::lock_guard guard(m_update_queue_mutex);
			m_failed_updates.erase(id);
		}
		catch (...) {
			// The other bases still hear theirs, and the first error passes
			// on. This one waits until it or the handlers change: the same
			// handlers would fail the same way at every step.
			if (!error) {
				error = std::current_exception();
			}
			// A handler can despawn the base and then fail. Nothing is stored for such a base, as
			// there is nothing left to retry.
			if (GetBase(id)) {
				std::lock_guard guard(m_update_queue_mutex);
				// The count is read again here: if the failing handler itself changed the
				// handlers, the older count would make this base look due for a retry at the next
				// step.
				m_failed_updates[id] = m_game->GetHandlerChanges();
			}
		}
	}
	if (error) {
		std::rethrow_exception(error);
	}
}

// Collects the definitions that are no longer registered but still used by a base or by a slot's
// production choices. The functions are called for what they collect; the numbers they return are
// not needed here.
BaseManager::retired_t BaseManager::RetiredInUse() const {
	retired_t retired;
	const Base::form_refs_t refs = retired.Refs(this);
	for (const auto& it : m_bases) {
		for (const auto& facility : it.second->m_facilities) {
			refs.facility(facility.second);
		}
		for (const auto& pop : it.second->m_pops) {
			refs.pop(pop.second.def);
		}
	}
	// Slots can keep a facility as a production choice after it was undefined, even if no base has
	// it, so the bases alone would not reveal every form in use.
	if (const backend::State* state = m_game->GetState()) {
		for (const auto* slot : state->slots->GetSlots()) {
			for (const auto& name : slot->GetProductionChoiceOrder()) {
				const auto* choice = slot->FindProductionChoice(name);
				if (choice && choice->type == production::Production::PT_FACILITY) {
					refs.facility(static_cast<const production::Facility*>(choice)->facility_def);
				}
			}
		}
	}
	return retired;
}

// The functions capture this retired_t by address and must not be used after it is gone or through
// another copy of it. Callers therefore ask the object they hold for its own.
Base::form_refs_t BaseManager::retired_t::Refs(const BaseManager* bm) {
	// Registered means being the very object in the table, not just having the same id. If "farm"
	// is undefined and defined again, a base still holding the first object counts as using a
	// retired form.
	return {
		[this, bm](const FacilityDef* def) { return facilities.Ref(def, bm->GetFacilityDef(def->id) == def); },
		[this, bm](const PopDef* def) { return pops.Ref(def, def && bm->GetPopDef(def->id) == def); },
	};
}

// Writes pop definitions, retired pop forms, facility definitions, retired facility forms, bases
// and the next base id, in that order. Unserialize reads in the same order, so both must change
// together. Forms precede the bases because bases refer to them.
void BaseManager::Serialize(types::Buffer& buf) const {
	retired_t retired = RetiredInUse();
	const RetiredForms<PopDef>& retired_pops = retired.pops;
	const RetiredForms<FacilityDef>& retired_facilities = retired.facilities;
	const Base::form_refs_t refs = retired.Refs(this);
	std::vector<std::string> bases;
	bases.reserve(m_bases.size());
	// The blobs are built before anything is written, so whatever form their references name is in
	// the retired lists by the time those are written.
	for (const auto& it : m_bases) {
		bases.push_back(Base::Serialize(it.second, refs).ToString());
	}
	std::vector<const FacilityDef*> facilities;
	facilities.reserve(m_facility_defs.size());
	for (const auto& it : m_facility_defs) {
		facilities.push_back(it.second.get());
	}
	// Sorted by id so that the bytes do not depend on the order in which the table is walked.
	std::sort(facilities.begin(), facilities.end(),
		[](const FacilityDef* a, const FacilityDef* b) { return a->id < b->id; });

	Log("Serializing " + std::to_string(m_pop_defs.size()) + " base pop defs");
	buf.WriteInt(static_cast<int64_t>(m_pop_defs.size()));
	// Written in the order of definition, which the reader takes over as its own.
	for (const auto& id : m_pop_def_order) {
		buf.WriteString(id);
		buf.WriteString(m_pop_defs.at(id)->Serialize().ToString());
	}
	buf.WriteInt(static_cast<int64_t>(retired_pops.Forms().size()));
	for (const auto* def : retired_pops.Forms()) {
		buf.WriteString(def->Serialize().ToString());
	}
	buf.WriteInt(static_cast<int64_t>(facilities.size()));
	for (const auto* def : facilities) {
		buf.WriteString(def->Serialize().ToString());
	}
	buf.WriteInt(static_cast<int64_t>(retired_facilities.Forms().size()));
	for (const auto* def : retired_facilities.Forms()) {
		buf.WriteString(def->Serialize().ToString());
	}
	Log("Serializing " + std::to_string(m_bases.size()) + " bases");
	buf.WriteInt(static_cast<int64_t>(bases.size()));
	for (const auto& blob : bases) {
		buf.WriteString(blob);
	}
	buf.WriteInt(static_cast<int64_t>(Base::GetNextId()));
	Log("Saved next base id: " + std::to_string(Base::GetNextId()));
}

// Reads what Serialize wrote. Each group of definitions is read completely before it is adopted,
// so a broken entry inside a group leaves the registered definitions of that kind as they were.
void BaseManager::Unserialize(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep, types::Buffer& buf) {
	// References in this stream count from its own first retired form, so forms of an earlier read
	// must not shift them. The retired lists still own those forms.
	m_read_pop_defs.clear();
	m_read_facility_defs.clear();
	// Two string items per definition, one per base: the bytes left bound
	// the counts before anything is reserved.
	const auto pop_def_count = static_cast<uint64_t>(buf.ReadInt());
	// This also refuses negative counts: -1 becomes 18446744073709551615 as unsigned, far more
	// than the remaining bytes could hold.
	if (pop_def_count > buf.GetRemaining() / (2 * types::Buffer::kItemOverhead)) {
		throw std::runtime_error("invalid base pop def count: " + std::to_string(pop_def_count));
	}
	{
		std::lock_guard guard(m_tables_mutex);
		m_pop_defs.reserve(m_pop_defs.size() + pop_def_count);
	}
	Log("Unserializing " + std::to_string(pop_def_count) + " base pop defs");
	std::vector<std::unique_ptr<PopDef>> pop_defs;
	pop_defs.reserve(pop_def_count);
	for (uint64_t i = 0; i < pop_def_count; i++) {
		// The id written ahead of each definition is skipped, as the definition carries its own;
		// the read is still needed to reach the next item.
		buf.ReadString();
		types::Buffer def_buf(buf.ReadString());
		pop_defs.emplace_back(PopDef::Unserialize(def_buf));
	}
	AdoptPopDefs(std::move(pop_defs));
	// The forms let go of are forms of their own, even under the id of a
	// registered one; the view hears of each, as base updates name them.
	const auto retired_pop_count = static_cast<uint64_t>(buf.ReadInt());
	if (retired_pop_count > buf.GetRemaining() / types::Buffer::kItemOverhead) {
		throw std::runtime_error("invalid undefined base pop def count: " + std::to_string(retired_pop_count));
	}
	for (uint64_t i = 0; i < retired_pop_count; i++) {
		types::Buffer def_buf(buf.ReadString());
		PopDef* def = PopDef::Unserialize(def_buf);
		{
			std::lock_guard guard(m_tables_mutex);
			m_retired_pop_defs.push_back(def);
		}
		// The position in this list is what references mean: the first form read answers to 1. The
		// list only points to the forms; the retired list frees them.
		m_read_pop_defs.push_back(def);
		FrontendRequest fr(FrontendRequest::FR_BASE_POP_DEFINE);
		fr.data.base_pop_define.serialized_popdef = new std::string(def->Serialize().ToString());
		fr.data.base_pop_define.form = def->form;
		m_game->AddFrontendRequest(fr);
	}
	const auto facility_count = static_cast<uint64_t>(buf.ReadInt());
	if (facility_count > buf.GetRemaining() / types::Buffer::kItemOverhead) {
		throw std::runtime_error("invalid base facility def count: " + std::to_string(facility_count));
	}
	std::vector<std::unique_ptr<FacilityDef>> facilities;
	facilities.reserve(facility_count);
	for (uint64_t i = 0; i < facility_count; i++) {
		types::Buffer def_buf(buf.ReadString());
		facilities.emplace_back(FacilityDef::Unserialize(def_buf));
	}
	AdoptFacilityDefs(std::move(facilities));
	const auto retired_facility_count = static_cast<uint64_t>(buf.ReadInt());
	if (retired_facility_count > buf.GetRemaining() / types::Buffer::kItemOverhead) {
		throw std::runtime_error(
			"invalid undefined base facility def count: " + std::to_string(retired_facility_count));
	}
	for (uint64_t i = 0; i < retired_facility_count; i++) {
		types::Buffer def_buf(buf.ReadString());
		std::shared_ptr<FacilityDef> def(FacilityDef::Unserialize(def_buf));
		// Stored twice on purpose: the retired list keeps the form alive, and the read list finds
		// it by its reference. The copy has to come before the move below empties def.
		m_retired_facility_defs.push_back(def);
		m_read_facility_defs.push_back(std::move(def));
	}
	const auto base_count = static_cast<uint64_t>(buf.ReadInt());
	if (base_count > buf.GetRemaining() / types::Buffer::kItemOverhead) {
		throw std::runtime_error("invalid base count: " + std::to_string(base_count));
	}
	Log("Unserializing " + std::to_string(base_count) + " bases");
	// The next id must be above every base's before any base is built or
	// queued.
	std::vector<std::string> base_blobs;
	base_blobs.reserve(base_count);
	NextIdCheck check("base");
	// The next id stands after the bases in the stream, so the blobs are held back and only their
	// ids are looked at until the check has accepted it.
	for (uint64_t i = 0; i < base_count; i++) {
		base_blobs.push_back(buf.ReadString());
		check.Saw(NextIdCheck::PeekId(base_blobs.back()));
	}
	const size_t next_id = check.Accept(buf.ReadInt());
	if (!m_game->IsRunning()) {
		m_unprocessed_bases.reserve(m_unprocessed_bases.size() + base_count);
	}
	for (const std::string& blob : base_blobs) {
		types::Buffer base_buf(blob);
		if (m_game->IsRunning()) {
			SpawnBase(space, ctx, si, ep, Base::Unserialize(base_buf, m_game));
		} else {
			// These blobs are resolved later, in SpawnQueuedBases. That is why the lists of read
			// forms are still kept when this method ends.
			m_unprocessed_bases.push_back(std::move(base_buf));
		}
	}
	Base::SetNextId(next_id);
	Log("Restored next base id: " + std::to_string(next_id));
}

// Does for pops what AdoptFacilityDefs does for facilities, and also restores the order of
// definition and tells the view of each change.
void BaseManager::AdoptPopDefs(std::vector<std::unique_ptr<PopDef>> listed) {
	std::vector<std::string> held;
	{
		// The lock is held for the copy alone, because the operations below take the same lock
		// themselves.
		std::lock_guard guard(m_tables_mutex);
		held = m_pop_def_order;
	}
	listed_registry_t<PopDef> registry;
	registry.key = [](const PopDef& def) { return def.id; };
	registry.find = [this](const std::string& id) { return GetPopDef(id); };
	registry.same = [](const PopDef& held, const PopDef& listed) {
		return held.Serialize().ToString() == listed.Serialize().ToString();
	};
	// Needs an id that is registered, as the iterator is used unchecked. It leaves m_pop_def_order
	// alone, unlike UndefinePop, because the whole order is replaced after the adoption.
	registry.retire = [this](const std::string& id) {
		Log("Undefining base pop ('" + id + "')");
		{
			std::lock_guard guard(m_tables_mutex);
			const auto it = m_pop_defs.find(id);
			m_retired_pop_defs.push_back(it->second);
			m_pop_defs.erase(it);
		}
		FrontendRequest fr(FrontendRequest::FR_BASE_POP_UNDEFINE);
		fr.data.base_pop_undefine.popdef_id = new std::string(id);
		m_game->AddFrontendRequest(fr);
	};
	registry.define = [this](PopDef* def) { DefinePop(def); };
	std::vector<std::string> order = AdoptListed(std::move(listed), held, registry);
	std::lock_guard guard(m_tables_mutex);
	// Replaces the order with the one AdoptListed returns, including whatever DefinePop appended
	// on the way.
	m_pop_def_order = std::move(order);
}

// Passes the walk on to each base in the table, so that the objects reachable through a base are
// found through the manager.
void BaseManager::GetReachableObjects(gc::Reachable& reachable) {
	osk::GCWrappable::GetReachableObjects(reachable);
	std::lock_guard guard(m_tables_mutex);
	for (auto& it : m_bases) {
		it.second->GetReachableObjects(reachable);
	}
}

// Checks everything it can before building a base, then spawns it and returns its script object.
// The name is optional, and without one ChooseName picks it; a production choice is required.
osk::Value* BaseManager::SpawnFromScript(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep, const args_t& args) {
	m_game->CheckRW(space, ctx, si, ep);
	osk::ExpectArgsRange(args, 3, 4, ctx, si, ep);
	Player* player = Player::Unwrap(osk::ExpectArgObjectClass(args, 0, "Player", ctx, si, ep));
	map::tile::Tile* tile =
		map::tile::Tile::Unwrap(osk::ExpectArgObjectClass(args, 1, map::tile::Tile::CLASS_NAME, ctx, si, ep));
	const auto* data =
		static_cast<osk::value::Object*>(osk::ExpectArgType(args, 2, osk::Value::T_OBJECT, ctx, si, ep));
	// A script may hold objects of a player or a tile that are gone.
	if (!player) {
		throw osk::Exception(osk::EC_GAME, "Player no longer exists", ctx, si, ep);
	}
	if (!tile) {
		throw osk::Exception(osk::EC_GAME, "Tile no longer exists", ctx, si, ep);
	}
	const Props props(data, ctx, si, ep);
	const auto* name = props.Optional("name", osk::Value::T_STRING);
	const std::string& production = props.String("production");
	Base::facilities_t facilities;
	// Looked up by hand instead of through Props, because a wrong type is reported here as a game
	// error with its own message.
	const auto it = data->GetProperties().find("facilities");
	const osk::Value* list = it == data->GetProperties().end() || !it->second ? nullptr : it->second->Deref();
	if (list && list->type != osk::Value::T_UNDEFINED) {
		if (list->type != osk::Value::T_ARRAY) {
			props.Fail(osk::EC_GAME, "Facilities must be array, found: " + list->GetTypeString());
		}
		for (const osk::Value* element : static_cast<const osk::value::Array*>(list)->elements) {
			const osk::Value* value = element ? element->Deref() : nullptr;
			if (!value || value->type != osk::Value::T_STRING) {
				props.Fail(osk::EC_GAME,
					"Facilities elements must be string IDs, found: " +
						(value ? value->GetTypeString() : osk::Value::GetTypeStringStatic(osk::Value::T_UNDEFINED)));
			}
			const std::string& id = static_cast<const osk::value::String*>(value)->Text();
			// The map would silently keep the first of two equal ids, so a repeated facility is
			// refused openly.
			if (facilities.count(id)) {
				props.Fail(osk::EC_GAME, "Duplicate base facility: " + id);
			}
			FacilityDef* def = GetFacilityDef(id);
			if (!def) {
				props.Fail(osk::EC_GAME, "Unknown base facility: " + id);
			}
			facilities.emplace(id, def);
		}
	}
	slot::Slot* owner = player->GetSlot();
	// The production choice is checked before the base is built, so a
	// refused spawn leaves no base behind in the slot or on the tile.
	if (!owner || !owner->FindProductionChoice(production)) {
		props.Fail(osk::EC_GAME, "Unknown production choice: " + production);
	}
	// The constructor already registers the base with its slot and tile. It starts without pops,
	// and 1 is the id its first pop will get.
	auto* base = new Base(m_game, Base::GetNextId(), owner, player->GetFaction(), tile,
		name ? static_cast<const osk::value::String*>(name)->Text() : std::string(), facilities, {}, 1);
	// Set before the spawn, so that the "base_spawn" handlers already see a base with its
	// production.
	base->SetProduction(space, ctx, si, ep, production);
	// Copied now because the base may have been deleted by the time SpawnBase returns.
	const size_t id = base->m_id;
	SpawnBase(space, ctx, si, ep, base);
	// A "base_spawn" handler may have despawned it; spawned ids are never
	// given again, so the id names this base or none.
	Base* spawned = GetBase(id);
	return spawned ? spawned->Wrap(space, ctx, si, ep) : new osk::value::Undefined(space);
}

// Builds a new script object on each call. Its members hold the shared cell, not the manager, and
// look the manager up whenever they are called.
osk::Value* BaseManager::Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	const manager_self_t self = m_self;
	typedef osk::callable::Native::executor_t executor_t;
	const auto native = [space, ctx](executor_t executor) {
		return new osk::callable::Native(space, ctx, std::move(executor));
	};
// Each body sees the space, ctx, si and ep of its own call, which hide those of Wrap. A comma in a
// body outside round brackets would split the macro argument, so a type such as map<A, B> needs a
// typedef outside, as pop_render_keys_t has.
#define BM_MEMBER(_name, _body)                                                                                  \
	members.emplace(_name, native([self](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,      \
							   osk::ExecutionPointer& ep, const args_t& args) -> osk::Value* { _body }))

	osk::value::Object::properties_t members;
	methods::AddEventMethods(
		space, ctx,
		[self](osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) -> osk::Wrappable* {
			return Live(self, ctx, si, ep);
		},
		members);
	// The whole definition is read before DefinePop is called, so a missing or mistyped property
	// leaves the tables unchanged. An absent tile_worker counts as false.
	BM_MEMBER("define_pop", {
		BaseManager* bm = Live(self, ctx, si, ep);
		bm->m_game->CheckRW(space, ctx, si, ep);
		osk::ExpectArgs(args, 2, ctx, si, ep);
		const std::string& id = StringArg(args, 0, ctx, si, ep);
		const auto* definition =
			static_cast<osk::value::Object*>(osk::ExpectArgType(args, 1, osk::Value::T_OBJECT, ctx, si, ep));
		const Props props(definition, ctx, si, ep);
		const std::string& name = props.String("name");
		PopDef::renders_t human = props.Renders(space, "renders_human");
		PopDef::renders_t progenitor = props.Renders(space, "renders_progenitor");
		const auto* tile_worker = props.Optional("tile_worker", osk::Value::T_BOOL);
		const uint8_t flags =
			tile_worker && static_cast<const osk::value::Bool*>(tile_worker)->value ? PopDef::PDF_TILE_WORKER : 0;
		bm->DefinePop(new PopDef(id, name, human, progenitor, flags));
		return new osk::value::Undefined(space);
	});
	BM_MEMBER("undefine_pop", {
		BaseManager* bm = Live(self, ctx, si, ep);
		bm->m_game->CheckRW(space, ctx, si, ep);
		osk::ExpectArgs(args, 1, ctx, si, ep);
		bm->UndefinePop(StringArg(args, 0, ctx, si, ep));
		return new osk::value::Undefined(space);
	});
	// Returns an object that maps each registered pop id to an array of texture keys. It changes
	// nothing and so does without the CheckRW call of the defining members.
	BM_MEMBER("get_pop_renders", {
		BaseManager* bm = Live(self, ctx, si, ep);
		osk::ExpectArgs(args, 1, ctx, si, ep);
		Player* player = Player::Unwrap(osk::ExpectArgObjectClass(args, 0, "Player", ctx, si, ep));
		// A player without a faction yet sees the human pictures.
		const faction::Faction* faction = player ? player->GetFaction() : nullptr;
		const bool progenitor = faction && (faction->faction_flags & faction::Faction::FF_PROGENITOR);
		// The interface scripts ask from the main thread: the keys are copied
		// under the lock, the script values made after it.
		pop_render_keys_t keys_by_def;
		{
			std::lock_guard guard(bm->m_tables_mutex);
			keys_by_def.reserve(bm->m_pop_def_order.size());
			for (const auto& id : bm->m_pop_def_order) {
				const PopDef* def = bm->m_pop_defs.at(id);
				const auto& renders = progenitor ? def->renders_progenitor : def->renders_human;
				std::vector<std::string> keys;
				keys.reserve(renders.size());
				for (const auto& render : renders) {
					keys.push_back(render.GetTextureKey());
				}
				// The strings are copied, not referred to, so the result no longer depends on the
				// tables once the lock is released.
				keys_by_def.emplace_back(id, std::move(keys));
			}
		}
		osk::value::Object::properties_t result;
		for (const auto& [id, keys] : keys_by_def) {
			std::vector<osk::Value*> values;
			values.reserve(keys.size());
			for (const auto& key : keys) {
				values.push_back(new osk::value::String(space, key));
			}
			result.emplace(id, new osk::value::Array(space, std::move(values)));
		}
		return new osk::value::Object(space, ctx, si, ep, std::move(result));
	});
	// As with pops, a bad property fails before anything is registered. DefineFacility takes
	// ownership of the new definition.
	BM_MEMBER("define_facility", {
		BaseManager* bm = Live(self, ctx, si, ep);
		bm->m_game->CheckRW(space, ctx, si, ep);
		osk::ExpectArgs(args, 2, ctx, si, ep);
		const std::string& id = StringArg(args, 0, ctx, si, ep);
		const auto* definition =
			static_cast<osk::value::Object*>(osk::ExpectArgType(args, 1, osk::Value::T_OBJECT, ctx, si, ep));
		const Props props(definition, ctx, si, ep);
		const std::string& name = props.String("name");
		const std::string& description = props.String("description");
		const std::string& intent = props.String("intent");
		const int64_t cost = static_cast<osk::value::Int*>(props.Required("cost", osk::Value::T_INT))->value;
		const auto* render = static_cast<osk::value::Object*>(props.Required("render", osk::Value::T_OBJECT));
		const sprite_render_t sprite = sprite_render_t::FromObject(space, ctx, si, ep, render->GetProperties());
		bm->DefineFacility(new FacilityDef(id, name, description, intent, static_cast<size_t>(cost), sprite));
		return new osk::value::Undefined(space);
	});
	BM_MEMBER("undefine_facility", {
		BaseManager* bm = Live(self, ctx, si, ep);
		bm->m_game->CheckRW(space, ctx, si, ep);
		osk::ExpectArgs(args, 1, ctx, si, ep);
		bm->UndefineFacility(StringArg(args, 0, ctx, si, ep));
		return new osk::value::Undefined(space);
	});
	BM_MEMBER("spawn_base", { return Live(self, ctx, si, ep)->SpawnFromScript(space, ctx, si, ep, args); });
	// Accepts either a number or a base object. Both are reduced to an id, and DespawnBase raises
	// the script error if no base in play has it.
	BM_MEMBER("despawn_base", {
		BaseManager* bm = Live(self, ctx, si, ep);
		bm->m_game->CheckRW(space, ctx, si, ep);
		osk::ExpectArgs(args, 1, ctx, si, ep);
		size_t id;
		if (args[0] && args[0]->type == osk::Value::T_INT) {
			id = static_cast<size_t>(static_cast<osk::value::Int*>(args[0])->value);
		} else {
			const Base* base = Base::Unwrap(osk::ExpectArgObjectClass(args, 0, Base::CLASS_NAME, ctx, si, ep));
			// A script can hold the object of a base that is already gone, and then there is no id
			// to take from it.
			if (!base) {
				throw osk::Exception(osk::EC_GAME, "Base no longer exists", ctx, si, ep);
			}
			id = base->m_id;
		}
		bm->DespawnBase(space, ctx, si, ep, id);
		return new osk::value::Undefined(space);
	});
	// The array is a picture of the moment and does not follow later spawns. A base whose despawn
	// handlers are running is not in it, since it has left the table by then.
	BM_MEMBER("get_bases", {
		BaseManager* bm = Live(self, ctx, si, ep);
		osk::ExpectArgs(args, 0, ctx, si, ep);
		std::vector<osk::Value*> elements;
		elements.reserve(bm->m_bases.size());
		for (auto& it : bm->m_bases) {
			elements.push_back(it.second->Wrap(space, ctx, si, ep));
		}
		return new osk::value::Array(space, std::move(elements));
	});
#undef BM_MEMBER
	return new osk::value::Object(space, ctx, si, ep, std::move(members), BASE_MANAGER, this);
}

}  // namespace base
}  // namespace backend
}  // namespace game
