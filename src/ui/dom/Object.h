#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/Mutex.h"
#include "input/Event.h"

#include "osk/GCWrappable.h"
#include "osk/Value.h"
#include "ui/ClassModifier.h"

namespace osk {
namespace value {
class Callable;
class Object;
}  // namespace value
}  // namespace osk
namespace scene {
namespace actor {
class Actor;
}
}  // namespace scene
namespace types {
class Color;
}

namespace ui {

class UI;

namespace dom {

class ClassLink;
class Container;
}  // namespace dom
namespace geometry {
class Geometry;
}
namespace dom {

// The base of every element that scripts can see. Each element class
// registers its typed properties in its constructor; an element keeps four
// layers of values for them: its own (given at construction or assigned by
// scripts), those pushed by its style classes, the defaults, and the current
// values that scripts read. Setters run only once the initial properties have
// been applied, and then for every change of a current value.
class Object : public osk::GCWrappable {
	TORVIN_CLASS(osk::GCWrappable, "DOM")
	// Forwards property changes to its parts' own operations.
	friend class Container;

public:
	typedef std::map<std::string, osk::Value*> properties_t;
	typedef std::function<void(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		osk::Value* value)>
		f_on_set_t;
	typedef std::function<void(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)>
		f_on_unset_t;

	// A property's type: a value type code, or any value.
	static constexpr osk::Value::type_t PT_ANY = 1;
	// Scripts may read the property but not assign it.
	static constexpr uint8_t PF_READONLY = 0x01;

	struct property_t {
		osk::Value::type_t type;
		uint8_t flags;
		f_on_set_t f_on_set;  // may be empty
		f_on_unset_t f_on_unset;  // may be empty
	};

	// The element lives in the UI root's space (in the given one without a
	// root); the given space is where the values it makes go.
	Object(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
		Container* parent, const properties_t& properties, const std::string& tag);
	~Object() override;

	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;
	void GetReachableObjects(gc::Reachable& reachable) override;

	// A script's assignment to a member of the script object.
	virtual void WrapSet(
		const std::string& name, osk::Value* value, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep);
	static void WrapSetStatic(
		osk::Wrappable* element, const std::string& name, osk::Value* value, gc::Space* space,
		osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);

	virtual void Show();
	virtual void Hide();

	// Events. A hidden or destroyed element takes none; otherwise those of
	// its accepted types, or every one when it has a wildcard handler.
	virtual bool IsEventRelevant(const input::Event& event) const;
	// True when a handler consumed the event (the last handler's Bool).
	virtual bool ProcessEvent(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const input::Event& event);
	// Takes the element apart: listeners, timers, "remove", hidden, popup,
	// layout node, classes, per-frame callback, actors.
	virtual void Destroy(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);
	// None for the base.
	virtual geometry::Geometry* GetGeometry() const;
	// The tree is being torn down: forget the root object.
	virtual void UnsetUI();
	void UnsetParent();
	void OnListenedDestroyed(osk::Wrappable* target) override;

	void AddEventTypes(const std::unordered_set<input::event_type_t>& types);
	void AddEventType(input::event_type_t type);
	bool IsHoverTracking() const { return m_is_hover_tracking; }
	// While off, hovering does not add the hover state.
	void SetHoverTracking(bool is_tracking) { m_is_hover_tracking = is_tracking; }

	// Attaches the handler to the target's event and keeps what detaches it.
	uint16_t Listen(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		osk::Wrappable* target, const std::string& event, osk::value::Callable* handler);
	void Unlisten(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, uint16_t id);

	// The element owns the actor from now on.
	void AddActor(scene::actor::Actor* actor);
	void ClearActors();
	void UpdateActorCaches();
	const std::vector<scene::actor::Actor*>& GetActors() const { return m_actors; }

	void AddIterativeHandler(const std::function<void()>& f);
	// Takes a global event handler this element registered off the root
	// object, if it is registered and the root is still there; the handle
	// is forgotten either way.
	void RemoveGlobalEventHandler(uint64_t& handle);
	void ShowAsPopup(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::function<void()>& on_close);
	void HidePopup(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);

	// Applies the construction properties, in name order; every one of them
	// must be a registered property. The container that creates the element
	// calls it once, after the constructor.
	virtual void InitProperties(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);
	// InitProperties without the check that every name is registered.
	void ApplyInitialProperties(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);

	// A style class pushes a value at a state level, or withdraws one.
	virtual void SetPropertyFromClass(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& name, osk::Value* value, class_modifier_t modifier);
	virtual void UnsetPropertyFromClass(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& name);

	// Replaces the style-class list by the classes of these names.
	void SetClasses(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::vector<std::string>& names);
	void AddModifier(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		class_modifier_t modifier);
	void RemoveModifier(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		class_modifier_t modifier);

	// Colour strings of element setters (see ColorString): TryParseColor is
	// false for a text that is no colour, ParseColor an error.
	static bool TryParseColor(
		osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, const std::string& text,
		types::Color& out);
	static void ParseColor(
		osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, const std::string& text,
		types::Color& out);

	const std::string& GetObjectClass() const { return m_object_class; }
	uint64_t GetNumericId() const { return m_numeric_id; }
	const std::string& GetId() const { return m_id; }
	Container* GetParent() const { return m_parent; }
	UI* GetUI() const { return m_ui; }
	bool IsVisible() const { return m_is_visible; }
	bool IsInitialised() const { return m_is_initialised; }
	bool IsDestroyed() const { return m_is_destroyed; }
	// From the start of its destruction on: its children go first, and the
	// handlers that run meanwhile add nothing to it.
	bool IsGoing() const { return m_is_going || m_is_destroyed; }

	// Null when the name has no value in that layer.
	osk::Value* GetCurrentValue(const std::string& name) const;
	osk::Value* GetOwnValue(const std::string& name) const;
	osk::Value* GetDefaultValue(const std::string& name) const;
	const properties_t& GetCurrentValues() const { return m_current; }
	const std::vector<ClassLink*>& GetClasses() const { return m_classes; }
	const class_modifiers_t& GetModifiers() const { return m_modifiers; }
	// Null before the first Wrap.
	osk::value::Object* GetWrapObject() const { return m_wrapobj; }

protected:
	virtual bool ProcessEventImpl(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const input::Event& event);
	// Fills the script data of an event; the base only describes key presses.
	virtual void WrapEvent(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const input::Event& event, properties_t& data);

	enum layer_t : uint8_t {
		PL_OWN,
		PL_CURRENT,
	};

	// Registers a property. A name registered again keeps its first record and
	// its first default.
	virtual void Property(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& name, const osk::Value::type_t& type, osk::Value* default_value = nullptr,
		uint8_t flags = 0, const f_on_set_t& f_on_set = nullptr, const f_on_unset_t& f_on_unset = nullptr);
	// A read-only callable property.
	void Method(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& name, osk::Value* native);

	// Make a change of a registered property's current value take effect:
	// type check, script object, then the setter or unsetter.
	virtual void SetProperty(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& name, osk::Value* value);
	virtual void UnsetProperty(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& name);

	typedef std::function<osk::Value*(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::vector<osk::Value*>& arguments)>
		f_method_t;
	osk::Value* MakeMethod(gc::Space* space, osk::context::Context* ctx, f_method_t f);
	const properties_t& GetInitialProperties() const { return m_initial; }
	// Stores an own value without anything taking effect; none or Undefined
	// removes it.
	void SetOwnValue(const std::string& name, osk::Value* value);

	// Puts back a value a refused assignment replaced (none: removes it).
	void RestoreValue(properties_t& values, const std::string& name, osk::Value* old);

	// A value the element changed by itself: the current value and the script
	// object follow, no setter runs.
	void UpdateProperty(const std::string& name, osk::Value* value);

	void StorePropertyValue(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, layer_t layer,
		const std::string& name, osk::Value* value);
	void RemovePropertyValue(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, layer_t layer,
		const std::string& name);

	// Whether an initial property of this name takes effect through
	// SetProperty: a registered one (a container adds forwarded names).
	virtual bool HandlesProperty(const std::string& name) const;

	// The style class of that name, or null.
	virtual ClassLink* FindClass(const std::string& name) const;

	// Throws the error of a value the property's type refuses.
	void CheckType(
		osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, const std::string& name,
		const property_t& property, const osk::Value* value) const;

	// Set once the element is taken apart; assignments and state changes are
	// ignored from then on.
	bool m_is_destroyed = false;
	bool m_is_going = false;
	bool m_is_visible = false;
	// While false, hovering does not add the hover state.
	bool m_is_hover_tracking = true;

private:
	// The "class" member: names separated by single blanks.
	void SetClassesFromString(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& text);
	std::vector<std::string> GetClassNames() const;
	// addclass and removeclass: the new list goes to "class" without its
	// setter, then takes effect.
	void ChangeClassList(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		std::vector<std::string>& names);

	const std::string m_object_class;
	Container* m_parent;
	std::string m_id;
	const uint64_t m_numeric_id;
	UI* m_ui;
	const properties_t m_initial;
	bool m_is_initialised = false;

	std::map<std::string, property_t> m_properties;
	properties_t m_current;
	properties_t m_own;
	properties_t m_defaults;

	std::vector<ClassLink*> m_classes;
	class_modifiers_t m_modifiers;

	osk::value::Object* m_wrapobj = nullptr;

	std::unordered_set<input::event_type_t> m_accepted_types;

	common::Mutex m_actors_mutex;
	std::vector<scene::actor::Actor*> m_actors;

	bool m_has_iterative_handler = false;
	bool m_is_popup = false;

	struct listener_t {
		osk::Wrappable* target;  // null once the target is gone
		std::string event;
		uint16_t handler_id;
	};
	common::Mutex m_listen_mutex;
	uint16_t m_next_listener_id = 1;
	// Once every id has been handed out, the counter moves on to the next id
	// without a record: the released ones, kept in order.
	bool m_listener_ids_wrapped = false;
	std::set<uint16_t> m_free_listener_ids;
	std::unordered_map<uint16_t, listener_t> m_listeners;
	std::unordered_map<osk::Wrappable*, std::unordered_set<uint16_t>> m_listened;

	common::Mutex m_timers_mutex;
	std::unordered_set<size_t> m_timers;
};

}  // namespace dom
}  // namespace ui
