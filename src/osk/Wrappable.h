#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "osk/Types.h"

namespace gc {
class Reachable;
class Space;
}  // namespace gc

namespace osk {

class ExecutionPointer;
class Value;
namespace context {
class Context;
}
namespace value {
class Callable;
class Object;
}  // namespace value

// The base of every native object that scripts can see. It builds its script
// object on request (Wrap) and carries what scripts attach to it: event
// handlers, custom values, and the count of native objects listening to it.
// When it is destroyed, every script object that stands for it becomes an
// undefined value, so no script can reach the dead native object.
//
// Everything but the vtable lives in a table made on first use, so a value
// type such as a colour pays for the base only when scripts touch it. Copying
// gives the copy a fresh, empty table; assigning keeps each object's own.
class Wrappable {
public:
	struct callback_t {
		value::Callable* callable;
		context::Context* context;  // where the handler was added
		si_t si;
	};
	// Fills the argument object of a trigger; may be empty.
	typedef std::function<void(
		gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep,
		std::map<std::string, Value*>& args)>
		f_args_t;
	// The handlers' result type a trigger checks: a Value::type_t, or none.
	typedef std::optional<uint8_t> expected_type_t;

	Wrappable() = default;
	Wrappable(const Wrappable&);
	Wrappable& operator=(const Wrappable&);
	virtual ~Wrappable();

	virtual Value* Wrap(gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep) = 0;

	// Tells a listener that a native object it listens to is going.
	virtual void OnListenedDestroyed(Wrappable* target);

	// Handler ids count up per object (the first is 1) and skip 0 and the ids
	// the event still uses; when the event uses every id, the call fails with
	// an "OSKInvalidCall" script error. The event "*" stands for every event
	// that has no handler entry of its own.
	virtual uint16_t On(
		gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, const std::string& event,
		value::Callable* handler);
	// Id 0 removes every handler of the event; an id the event does not have
	// is an "OSKInvalidCall" script error. An event without handlers is no
	// error.
	virtual void Off(
		gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, const std::string& event,
		uint16_t id);
	// Whether the event has an entry (even an empty one) or "*" has one.
	virtual bool HasHandlers(const std::string& event);
	// Runs the event's handlers, or the "*" handlers when the event has no
	// entry, with one argument object that f_args fills. Without handlers the
	// result is a new Bool false.
	virtual Value* Trigger(
		gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, const std::string& event,
		const f_args_t& f_args, const expected_type_t& expected_type = {});
	// Runs the handlers present when it starts, in id order; a handler may add
	// or remove handlers meanwhile. The result is the last handler's; a
	// handler's error, or a result of another type than the expected one,
	// ends the trigger.
	virtual Value* TriggerWithArgs(
		gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, const std::string& event,
		value::Object* args, const expected_type_t& expected_type = {});
	virtual void ClearHandlers();
	// Grows whenever a handler of any event is added or removed, so that a
	// caller can tell whether the handlers it saw fail are still the same.
	uint64_t GetHandlerChanges() const;
	// Visits the handlers (with the contexts they run in) and the custom
	// values; the owner of a native object calls it from its own marking.
	virtual void GetReachableObjects(gc::Reachable& reachable);

	// The script objects that stand for this one; the value::Object
	// constructor and destructor call these.
	void Link(value::Object* object);
	void Unlink(value::Object* object);
	// Unlinks the object from whatever native object it still wraps; safe
	// while that native object is being destroyed on another thread.
	static void UnlinkWrapped(value::Object* object);
	// Calls f for every script object that stands for this one, with the
	// link table locked: f may change their members but must not wrap or
	// unlink anything.
	void ForEachWrapObject(const std::function<void(value::Object*)>& f);

	// One listen more or less; removing a listen that is not held does
	// nothing.
	void AddListener(Wrappable* listener);
	void RemoveListener(Wrappable* listener);

	// An Undefined value (or null) removes the key.
	void SetCustomValue(const std::string& key, Value* value);
	// Null when the key is not set.
	Value* GetCustomValue(const std::string& key);
	bool HasCustomValue(const std::string& key);
	void UnsetCustomValue(const std::string& key);

protected:
	// Removes handlers as Off does; removed is called for each one before
	// it goes, with the handler table locked.
	void RemoveHandlers(
		context::Context* ctx, const si_t& si, ExecutionPointer& ep, const std::string& event, uint16_t id,
		const std::function<void(value::Callable*)>& removed);
	// Calls f for every handler, with the handler table locked.
	void ForEachHandler(const std::function<void(value::Callable*)>& f);

private:
	struct state_t;
	// Made on first use; null while nothing was ever attached.
	state_t& State();
	state_t* FindState() const { return m_state.load(std::memory_order_acquire); }

	std::atomic<state_t*> m_state{ nullptr };
};

}  // namespace osk
