#include "osk/Wrappable.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/Mutex.h"
#include "gc/Object.h"
#include "gc/Reachable.h"
#include "gc/Space.h"
#include "osk/Exception.h"
#include "osk/context/Context.h"
#include "osk/value/Bool.h"
#include "osk/value/Callable.h"
#include "osk/value/Object.h"

namespace osk {

namespace {

const std::string WILDCARD = "*";

// Guards every native object's set of script objects and the wrapobj field
// of every script object: a native object may be destroyed on one thread
// while the collector deletes one of its script objects on another, so the
// object's unlinking and the native's invalidation must never overlap. It
// is taken only around those few pointer operations and nothing is locked
// inside it.
common::Mutex& LinksMutex() {
	// Never destroyed: native objects may outlive static destruction.
	static common::Mutex* const mutex = new common::Mutex();
	return *mutex;
}

}  // namespace

struct Wrappable::state_t {
	// A trigger takes its snapshot of an event's handlers by holding on to
	// the table; a table that a trigger holds is copied before it changes.
	typedef std::map<uint16_t, callback_t> event_handlers_t;

	common::Mutex handlers_mutex;
	std::unordered_map<std::string, std::shared_ptr<event_handlers_t>> handlers;
	uint16_t next_handler_id = 0;
	bool has_wildcard = false;
	// Counts every handler added or removed.
	uint64_t handler_changes = 0;

	common::Mutex listeners_mutex;
	std::unordered_map<Wrappable*, size_t> listeners;

	common::Mutex custom_values_mutex;
	std::unordered_map<std::string, Value*> custom_values;

	// Guarded by LinksMutex.
	std::unordered_set<value::Object*> wrapobjs;

	// The event's table, ready to change: copied first while a trigger holds
	// it (or made when the event has none), with the handler table locked.
	static event_handlers_t& Writable(std::shared_ptr<event_handlers_t>& entry) {
		if (!entry) {
			entry = std::make_shared<event_handlers_t>();
		}
		else if (entry.use_count() > 1) {
			entry = std::make_shared<event_handlers_t>(*entry);
		}
		return *entry;
	}
};


Wrappable::Wrappable(const Wrappable&) {}

Wrappable& Wrappable::operator=(const Wrappable&) {
	return *this;
}

Wrappable::~Wrappable() {
	state_t* state = FindState();
	if (!state) {
		return;
	}
	{
		std::lock_guard guard(LinksMutex());
		for (auto* object : state->wrapobjs) {
			object->Invalidate();
		}
		state->wrapobjs.clear();
	}
	// Told without the lock held, so a listener may stop listening to others
	// (or to this one) from its notification.
	std::unordered_map<Wrappable*, size_t> listeners;
	{
		std::lock_guard guard(state->listeners_mutex);
		listeners.swap(state->listeners);
	}
	for (const auto& it : listeners) {
		it.first->OnListenedDestroyed(this);
	}
	delete state;
}

Wrappable::state_t& Wrappable::State() {
	state_t* state = FindState();
	if (state) {
		return *state;
	}
	auto created = std::make_unique<state_t>();
	if (m_state.compare_exchange_strong(state, created.get(), std::memory_order_acq_rel)) {
		return *created.release();
	}
	// Another thread made it first; state now holds its table.
	return *state;
}

void Wrappable::OnListenedDestroyed(Wrappable*) {}

uint16_t Wrappable::On(
	gc::Space*, context::Context* ctx, const si_t& si, ExecutionPointer& ep, const std::string& event,
	value::Callable* handler) {
	// The handler is kept from now on (see gc::Object::Stored), by the work
	// of the object's space: native code may add handlers from elsewhere.
	if (auto* object = dynamic_cast<gc::Object*>(this)) {
		if (gc::Space* space = object->GetSpace(); space && space->IsAccumulating()) {
			object->Stored();
		}
	}
	state_t& state = State();
	std::lock_guard guard(state.handlers_mutex);
	auto& entry = state.handlers[event];
	const size_t used = entry ? entry->size() : 0;
	// 0 stands for "every handler" in Off, so it is never given out.
	if (used >= UINT16_MAX) {
		throw Exception(EC_INVALID_CALL, "No free handler id for event [" + event + "]", ctx, si, ep);
	}
	uint16_t id = state.next_handler_id;
	do {
		id++;
	} while (id == 0 || (entry && entry->count(id)));
	state_t::event_handlers_t& handlers = state_t::Writable(entry);
	handlers.emplace(id, callback_t{ handler, ctx, si });
	state.next_handler_id = id;
	state.handler_changes++;
	if (event == WILDCARD) {
		state.has_wildcard = true;
	}
	return id;
}

void Wrappable::Off(
	gc::Space*, context::Context* ctx, const si_t& si, ExecutionPointer& ep, const std::string& event, uint16_t id) {
	RemoveHandlers(ctx, si, ep, event, id, {});
}

void Wrappable::RemoveHandlers(
	context::Context* ctx, const si_t& si, ExecutionPointer& ep, const std::string& event, uint16_t id,
	const std::function<void(value::Callable*)>& removed) {
	state_t* state = FindState();
	if (!state) {
		return;
	}
	std::lock_guard guard(state->handlers_mutex);
	const auto it = state->handlers.find(event);
	if (it == state->handlers.end()) {
		return;
	}
	if (id == 0) {
		if (removed && it->second) {
			for (const auto& handler : *it->second) {
				removed(handler.second.callable);
			}
		}
		state->handlers.erase(it);
		state->handler_changes++;
		return;
	}
	const auto found = it->second ? it->second->find(id) : state_t::event_handlers_t::iterator();
	if (!it->second || found == it->second->end()) {
		throw Exception(
			EC_INVALID_CALL, "Callback [" + event + "/" + std::to_string(id) + "] not found", ctx, si, ep);
	}
	if (removed) {
		removed(found->second.callable);
	}
	// The entry stays, even when it becomes empty.
	state_t::Writable(it->second).erase(id);
	state->handler_changes++;
}

uint64_t Wrappable::GetHandlerChanges() const {
	state_t* state = FindState();
	if (!state) {
		return 0;
	}
	std::lock_guard guard(state->handlers_mutex);
	return state->handler_changes;
}

void Wrappable::ForEachHandler(const std::function<void(value::Callable*)>& f) {
	state_t* state = FindState();
	if (!state) {
		return;
	}
	std::lock_guard guard(state->handlers_mutex);
	for (const auto& event : state->handlers) {
		if (event.second) {
			for (const auto& handler : *event.second) {
				f(handler.second.callable);
			}
		}
	}
}

bool Wrappable::HasHandlers(const std::string& event) {
	state_t* state = FindState();
	if (!state) {
		return false;
	}
	std::lock_guard guard(state->handlers_mutex);
	return state->handlers.count(event) > 0 || state->handlers.count(WILDCARD) > 0;
}

Value* Wrappable::Trigger(
	gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, const std::string& event,
	const f_args_t& f_args, const expected_type_t& expected_type) {
	bool has_entry = false;
	bool has_wildcard = false;
	if (state_t* state = FindState()) {
		std::lock_guard guard(state->handlers_mutex);
		has_entry = state->handlers.count(event) > 0;
		has_wildcard = state->has_wildcard;
	}
	if (has_entry) {
		value::Object::properties_t args;
		if (f_args) {
			f_args(space, ctx, si, ep, args);
		}
		auto* args_object = new value::Object(space, ctx, si, ep, std::move(args));
		Value* result = TriggerWithArgs(space, ctx, si, ep, event, args_object, expected_type);
		space->Release(args_object);
		if (result) {
			return result;
		}
	}
	if (!has_wildcard || event == WILDCARD) {
		return new value::Bool(space, false);
	}
	return Trigger(space, ctx, si, ep, WILDCARD, f_args, expected_type);
}

Value* Wrappable::TriggerWithArgs(
	gc::Space* space, context::Context*, const si_t&, ExecutionPointer& ep, const std::string& event,
	value::Object* args, const expected_type_t& expected_type) {
	std::shared_ptr<const state_t::event_handlers_t> handlers;
	if (state_t* state = FindState()) {
		std::lock_guard guard(state->handlers_mutex);
		const auto it = state->handlers.find(event);
		if (it != state->handlers.end()) {
			handlers = it->second;
		}
	}
	if (!handlers || handlers->empty()) {
		return new value::Bool(space, false);
	}
	const std::vector<Value*> arguments{ args };
	Value* result = nullptr;
	for (const auto& it : *handlers) {
		const callback_t& handler = it.second;
		result = handler.callable->Run(space, handler.context, handler.si, ep, arguments);
		if (expected_type && (!result || result->type != *expected_type)) {
			throw Exception(
				EC_UNNAMED_2,
				"Event handler is expected to return " + Value::GetTypeStringStatic(*expected_type) + ", got " +
					(result ? result->GetTypeString() + ": " + result->ToString() : std::string("nothing")),
				handler.context, handler.si, ep);
		}
	}
	if (!result) {
		return new value::Bool(space, false);
	}
	return result;
}

void Wrappable::ClearHandlers() {
	state_t* state = FindState();
	if (!state) {
		return;
	}
	std::lock_guard guard(state->handlers_mutex);
	state->handlers.clear();
	state->handler_changes++;
}

void Wrappable::GetReachableObjects(gc::Reachable& reachable) {
	state_t* state = FindState();
	if (!state) {
		return;
	}
	{
		std::lock_guard guard(state->handlers_mutex);
		for (const auto& event : state->handlers) {
			if (event.second) {
				for (const auto& handler : *event.second) {
					reachable.Visit(handler.second.callable);
					// The handler runs in it, so it must outlive the call
					// that added the handler.
					reachable.Visit(handler.second.context);
				}
			}
		}
	}
	std::lock_guard guard(state->custom_values_mutex);
	for (const auto& it : state->custom_values) {
		reachable.Visit(it.second);
	}
}

void Wrappable::Link(value::Object* object) {
	state_t& state = State();
	std::lock_guard guard(LinksMutex());
	state.wrapobjs.insert(object);
}

void Wrappable::Unlink(value::Object* object) {
	state_t* state = FindState();
	if (!state) {
		return;
	}
	std::lock_guard guard(LinksMutex());
	state->wrapobjs.erase(object);
}

void Wrappable::ForEachWrapObject(const std::function<void(value::Object*)>& f) {
	state_t* state = FindState();
	if (!state) {
		return;
	}
	std::lock_guard guard(LinksMutex());
	for (auto* object : state->wrapobjs) {
		f(object);
	}
}

void Wrappable::UnlinkWrapped(value::Object* object) {
	std::lock_guard guard(LinksMutex());
	// Read under the lock: once the native object has invalidated this one,
	// the pointer is null and the native may already be gone.
	if (object->GetWrapobj()) {
		if (state_t* state = object->GetWrapobj()->FindState()) {
			state->wrapobjs.erase(object);
		}
		object->Native()->wrapobj = nullptr;
	}
}

void Wrappable::AddListener(Wrappable* listener) {
	state_t& state = State();
	std::lock_guard guard(state.listeners_mutex);
	state.listeners[listener]++;
}

void Wrappable::RemoveListener(Wrappable* listener) {
	state_t* state = FindState();
	if (!state) {
		return;
	}
	std::lock_guard guard(state->listeners_mutex);
	const auto it = state->listeners.find(listener);
	if (it != state->listeners.end() && --it->second == 0) {
		state->listeners.erase(it);
	}
}

void Wrappable::SetCustomValue(const std::string& key, Value* value) {
	if (!value || value->type == Value::T_UNDEFINED) {
		UnsetCustomValue(key);
		return;
	}
	state_t& state = State();
	std::lock_guard guard(state.custom_values_mutex);
	state.custom_values.insert_or_assign(key, value);
}

Value* Wrappable::GetCustomValue(const std::string& key) {
	state_t* state = FindState();
	if (!state) {
		return nullptr;
	}
	std::lock_guard guard(state->custom_values_mutex);
	const auto it = state->custom_values.find(key);
	return it != state->custom_values.end() ? it->second : nullptr;
}

bool Wrappable::HasCustomValue(const std::string& key) {
	return GetCustomValue(key) != nullptr;
}

void Wrappable::UnsetCustomValue(const std::string& key) {
	state_t* state = FindState();
	if (!state) {
		return;
	}
	std::lock_guard guard(state->custom_values_mutex);
	state->custom_values.erase(key);
}

}  // namespace osk
