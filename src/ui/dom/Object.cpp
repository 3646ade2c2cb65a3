/*
 * Holds the state the elements share: properties in layers, classes, listeners on other objects,
 * timers, actors and the script object. A value set by a script goes through WrapSet into m_own
 * and m_current, and from there to the property's setter; a class value enters m_current only
 * where no own value exists. Constructors register properties first, InitProperties or
 * ApplyInitialProperties then turns the setters on, and Destroy takes the element apart in a fixed
 * order. The script object made by Wrap mirrors m_current.
 */
#include "ui/dom/Object.h"

#include <algorithm>
#include <atomic>
#include <exception>

#include "gc/Reachable.h"
#include "osk/Bindings.h"
#include "osk/Async.h"
#include "osk/Exception.h"
#include "osk/OSK.h"
#include "osk/context/Context.h"
#include "osk/value/Bool.h"
#include "osk/value/Callable.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "ui/Class.h"
#include "ui/ColorString.h"
#include "ui/UI.h"
#include "ui/dom/ClassLink.h"
#include "ui/dom/Container.h"
#include "ui/dom/Method.h"
#include "ui/geometry/Geometry.h"
#include "ui/geometry/Rectangle.h"
#include "scene/Scene.h"
#include "scene/actor/Actor.h"
#include "scene/actor/Cache.h"
#include "util/String.h"

namespace ui {
namespace dom {

namespace {

// The error class of the interface's own errors.
const std::string UI_ERROR = "";

const std::string ID = "id";
const std::string CLASS = "class";

// Shared by all elements and atomic, so numbers stay unique even when elements are made on several
// threads. The constructor adds 1, so the first element gets 1. Numbers rise in creation order,
// which Listview uses to find its oldest item.
std::atomic<uint64_t> s_next_numeric_id{ 0 };

[[noreturn]] void Fail(
	const std::string& reason, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	throw osk::Exception(UI_ERROR, reason, ctx, si, ep);
}

}  // namespace

// Registers "id", "class" and the script methods. Initial values are only stored at this point;
// their setters run once the element is initialised. With a root object given, its space is used
// for the base instead of the one passed in.
Object::Object(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
	Container* parent, const properties_t& properties, const std::string& tag)
	: osk::GCWrappable(ui ? ui->GetGCSpace() : space)
	, m_object_class("$" + tag)
	, m_parent(parent)
	, m_numeric_id(s_next_numeric_id.fetch_add(1, std::memory_order_relaxed) + 1)
	, m_ui(ui)
	, m_initial(properties) {
	Property(
		space, ctx, si, ep, ID, osk::Value::T_STRING, nullptr, 0,
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&, osk::Value* value) {
			m_id = static_cast<osk::value::String*>(value)->Text();
		},
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) { m_id.clear(); });
	// Without an unsetter: unsetting "class" leaves the classes applied.
	Property(
		space, ctx, si, ep, CLASS, osk::Value::T_STRING, nullptr, 0,
		[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			   osk::Value* value) {
			SetClassesFromString(space, ctx, si, ep, static_cast<osk::value::String*>(value)->Text());
		});

	Method(
		space, ctx, si, ep, "addclass",
		MakeMethod(
			space, ctx,
			[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>& arguments) -> osk::Value* {
				osk::ExpectArgs(arguments, 1, ctx, si, ep);
				const auto& name =
					static_cast<osk::value::String*>(osk::ExpectArgType(arguments, 0, osk::Value::T_STRING, ctx, si, ep))
						->Text();
				// The names come from the current "class" text, and a name already there changes
				// nothing.
				auto names = GetClassNames();
				if (std::find(names.begin(), names.end(), name) != names.end()) {
					return nullptr;
				}
				names.push_back(name);
				ChangeClassList(space, ctx, si, ep, names);
				return nullptr;
			}));
	Method(
		space, ctx, si, ep, "removeclass",
		MakeMethod(
			space, ctx,
			[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>& arguments) -> osk::Value* {
				osk::ExpectArgs(arguments, 1, ctx, si, ep);
				const auto& name =
					static_cast<osk::value::String*>(osk::ExpectArgType(arguments, 0, osk::Value::T_STRING, ctx, si, ep))
						->Text();
				auto names = GetClassNames();
				// std::remove drops every copy of the name. If the end did not move, the element
				// did not have the class and nothing is applied again.
				const auto end = std::remove(names.begin(), names.end(), name);
				if (end == names.end()) {
					return nullptr;
				}
				names.erase(end, names.end());
				ChangeClassList(space, ctx, si, ep, names);
				return nullptr;
			}));
	Method(
		space, ctx, si, ep, "remove",
		MakeMethod(
			space, ctx,
			[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>&) -> osk::Value* {
				// The root has no parent to ask: it stays.
				if (m_parent) {
					m_parent->RemoveChild(space, ctx, si, ep, this, false);
				}
				return nullptr;
			}));
	Method(
		space, ctx, si, ep, "listen",
		MakeMethod(
			space, ctx,
			[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>& arguments) -> osk::Value* {
				osk::ExpectArgs(arguments, 3, ctx, si, ep);
				auto* object = static_cast<osk::value::Object*>(
					osk::ExpectArgType(arguments, 0, osk::Value::T_OBJECT, ctx, si, ep));
				if (!object->GetWrapobj()) {
					throw osk::Exception(
						osk::EC_TYPE, "Object not listenable: " + object->ToString(), ctx, si, ep);
				}
				const auto* event = static_cast<osk::value::String*>(
					osk::ExpectArgType(arguments, 1, osk::Value::T_STRING, ctx, si, ep));
				auto* handler = static_cast<osk::value::Callable*>(
					osk::ExpectArgType(arguments, 2, osk::Value::T_CALLABLE, ctx, si, ep));
				// The number returned is the one "unlisten" expects, not the handler id the target
				// gave.
				return new osk::value::Int(space, Listen(space, ctx, si, ep, object->GetWrapobj(), event->Text(), handler));
			}));
	Method(
		space, ctx, si, ep, "unlisten",
		MakeMethod(
			space, ctx,
			[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>& arguments) -> osk::Value* {
				osk::ExpectArgs(arguments, 1, ctx, si, ep);
				const auto* id = static_cast<osk::value::Int*>(
					osk::ExpectArgType(arguments, 0, osk::Value::T_INT, ctx, si, ep));
				Unlisten(space, ctx, si, ep, static_cast<uint16_t>(id->value));
				return nullptr;
			}));
	Method(
		space, ctx, si, ep, "timer",
		MakeMethod(
			space, ctx,
			[this](gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>& arguments) -> osk::Value* {
				osk::ExpectArgs(arguments, 2, ctx, si, ep);
				const auto* ms = static_cast<osk::value::Int*>(
					osk::ExpectArgType(arguments, 0, osk::Value::T_INT, ctx, si, ep));
				auto* handler = static_cast<osk::value::Callable*>(
					osk::ExpectArgType(arguments, 1, osk::Value::T_CALLABLE, ctx, si, ep));
				osk::Async::timer_id_t id = 0;
				auto* timer = ctx->GetOSK()->GetAsync()->CreateTimer(
					static_cast<uint64_t>(ms->value), handler, ctx, si, ep, &id);
				std::lock_guard guard(m_timers_mutex);
				// The id is kept so that Destroy can stop the timer with the element.
				m_timers.insert(id);
				return timer;
			}));
}

Object::~Object() = default;

// Ties the function to this element: the method reports it as reachable, so the captured pointer
// stays valid as long as a script holds the method.
osk::Value* Object::MakeMethod(gc::Space* space, osk::context::Context* ctx, f_method_t f) {
	return new ui::dom::Method(space, ctx, this, std::move(f));
}

// Registers a property and stores its starting value. An initial value goes into both layers, so
// it outranks class values; a default goes into m_current only, so classes may replace it. Before
// initialisation no setter runs here. When a name is registered twice, emplace keeps the first
// entry.
void Object::Property(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::string& name, const osk::Value::type_t& type, osk::Value* default_value, uint8_t flags,
	const f_on_set_t& f_on_set, const f_on_unset_t& f_on_unset) {
	m_properties.emplace(name, property_t{ type, flags, f_on_set, f_on_unset });
	if (default_value) {
		m_defaults.emplace(name, default_value);
		Stored();
	}
	const auto it = m_initial.find(name);
	if (it != m_initial.end()) {
		StorePropertyValue(space, ctx, si, ep, PL_OWN, name, it->second);
		StorePropertyValue(space, ctx, si, ep, PL_CURRENT, name, it->second);
	}
	else if (default_value) {
		StorePropertyValue(space, ctx, si, ep, PL_CURRENT, name, default_value);
	}
}

// The native is stored as the default of a read-only property, so it reaches the script object
// with the other current values and WrapSet refuses to replace it.
void Object::Method(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::string& name, osk::Value* native) {
	Property(space, ctx, si, ep, name, osk::Value::T_CALLABLE, native, PF_READONLY);
}

// The match is exact: an int is refused where another type is registered. A null value passes, and
// so does any value for a property of type PT_ANY.
void Object::CheckType(
	osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, const std::string& name,
	const property_t& property, const osk::Value* value) const {
	if (value && property.type != PT_ANY && property.type != value->type) {
		Fail(
			"Property '" + name + "' is expected to be " + osk::Value::GetTypeStringStatic(property.type) + ", got " +
				value->GetTypeString() + ": " + value->ToString(),
			ctx, si, ep);
	}
}

// Stores a value in one layer. The own layer is only a record; the current layer also updates the
// script object and, once the element is initialised, runs the setter. A name without a
// registration is stored without a check or a setter.
void Object::StorePropertyValue(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, layer_t layer,
	const std::string& name, osk::Value* value) {
	auto& values = layer == PL_OWN ? m_own : m_current;
	const auto it = values.find(name);
	// An equal value ends here: assigning 5 over 5 does not run the setter again.
	if (it != values.end() && it->second && value && !(*it->second != *value)) {
		return;
	}
	if (layer == PL_OWN) {
		if (it == values.end()) {
			values.emplace(name, value);
		}
		else {
			it->second = value;
		}
		return;
	}
	const auto property = m_properties.find(name);
	// The type is checked before the layer changes, so a value of the wrong type leaves the old
	// one in place without a restore.
	if (m_is_initialised && property != m_properties.end()) {
		CheckType(ctx, si, ep, name, property->second, value);
	}
	// Also keeps the script object in step while the element is not yet
	// initialised.
	osk::Value* const old = it == values.end() ? nullptr : it->second;
	UpdateProperty(name, value);
	if (m_is_initialised && property != m_properties.end()) {
		try {
			SetProperty(space, ctx, si, ep, name, value);
		}
		catch (const osk::Exception&) {
			// A refused value leaves the old one in force, so that the same
			// value assigned again is refused again.
			RestoreValue(m_current, name, old);
			throw;
		}
	}
}

// Puts back what a refused change replaced, without running a setter. A null old value erases the
// name. The script object follows only for m_current, the layer it mirrors.
void Object::RestoreValue(properties_t& values, const std::string& name, osk::Value* old) {
	if (old) {
		values.insert_or_assign(name, old);
	}
	else {
		values.erase(name);
	}
	if (&values == &m_current && m_wrapobj) {
		m_wrapobj->Assign(name, old);
	}
}

// Takes a name out of one layer. Removing an own value does not touch the current one, so WrapSet
// calls this once for each layer.
void Object::RemovePropertyValue(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, layer_t layer,
	const std::string& name) {
	auto& values = layer == PL_OWN ? m_own : m_current;
	const auto it = values.find(name);
	if (it == values.end() || !it->second || it->second->type == osk::Value::T_UNDEFINED) {
		return;
	}
	if (layer == PL_CURRENT) {
		for (const auto* link : m_classes) {
			const auto& class_values = link->GetProperties();
			const auto found = class_values.find(name);
			if (found != class_values.end()) {
				StorePropertyValue(space, ctx, si, ep, PL_CURRENT, name, found->second);
				return;
			}
		}
	}
	osk::Value* const old = it->second;
	values.erase(it);
	if (layer == PL_CURRENT) {
		if (m_wrapobj) {
			m_wrapobj->Assign(name, nullptr);
		}
		if (m_is_initialised && m_properties.find(name) != m_properties.end()) {
			try {
				UnsetProperty(space, ctx, si, ep, name);
			}
			catch (const osk::Exception&) {
				// As a refused value: the old one stays in force.
				RestoreValue(m_current, name, old);
				throw;
			}
		}
	}
}

// Runs the setter for a value already stored. at() throws for a name that was never registered, so
// callers look the name up first.
void Object::SetProperty(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::string& name, osk::Value* value) {
	const auto& property = m_properties.at(name);
	CheckType(ctx, si, ep, name, property, value);
	if (m_wrapobj) {
		m_wrapobj->Assign(name, value);
	}
	if (property.f_on_set) {
		property.f_on_set(space, ctx, si, ep, value);
	}
}

void Object::UnsetProperty(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::string& name) {
	if (m_wrapobj) {
		m_wrapobj->Assign(name, nullptr);
	}
	const auto& property = m_properties.at(name);
	if (property.f_on_unset) {
		property.f_on_unset(space, ctx, si, ep);
	}
}

// Changes the own layer alone: no type check, no setter, and m_current keeps its value. Null or
// undefined erases the entry, because SetPropertyFromClass takes any entry in m_own as a reason to
// ignore classes.
void Object::SetOwnValue(const std::string& name, osk::Value* value) {
	if (!value || value->type == osk::Value::T_UNDEFINED) {
		m_own.erase(name);
	}
	else {
		m_own.insert_or_assign(name, value);
		Stored();
	}
}

// Publishes a value the element changed by itself, such as typed text in Input. It runs no setter,
// so a setter may call it without being entered again.
void Object::UpdateProperty(const std::string& name, osk::Value* value) {
	m_current.insert_or_assign(name, value);
	Stored();
	if (m_wrapobj) {
		m_wrapobj->Assign(name, value);
	}
}

// Checks the names before applying them. Property stores an initial value in m_current when its
// name is registered, so a name missing there was registered by no constructor.
void Object::InitProperties(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (m_initial.empty()) {
		m_is_initialised = true;
		return;
	}
	for (const auto& it : m_initial) {
		if (m_current.find(it.first) == m_current.end()) {
			Fail("Property '" + it.first + "' does not exist", ctx, si, ep);
		}
	}
	ApplyInitialProperties(space, ctx, si, ep);
}

void Object::ApplyInitialProperties(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	// Set first, so that values the setters below store on this element get their type check and
	// their own setters.
	m_is_initialised = true;
	for (const auto& it : m_initial) {
		// A name no class of the element registered is the caller's to check
		// (a container forwards such names to its parts).
		if (HandlesProperty(it.first)) {
			SetProperty(space, ctx, si, ep, it.first, it.second);
		}
	}
}

// Takes an assignment from a script. After destruction it is ignored without an error, while an
// unknown or read-only name fails. Null or undefined removes the value from both layers.
void Object::WrapSet(
	const std::string& name, osk::Value* value, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep) {
	if (m_is_destroyed) {
		return;
	}
	const auto property = m_properties.find(name);
	if (property == m_properties.end()) {
		Fail("Property '" + name + "' does not exist", ctx, si, ep);
	}
	if (property->second.flags & PF_READONLY) {
		Fail("Property '" + name + "' is read-only", ctx, si, ep);
	}
	if (value && value->type != osk::Value::T_UNDEFINED) {
		// Checked before the own layer changes, because the restore below only covers errors from
		// the current layer.
		if (m_is_initialised) {
			CheckType(ctx, si, ep, name, property->second, value);
		}
		osk::Value* const old = GetOwnValue(name);
		StorePropertyValue(space, ctx, si, ep, PL_OWN, name, value);
		try {
			StorePropertyValue(space, ctx, si, ep, PL_CURRENT, name, value);
		}
		catch (const osk::Exception&) {
			// The own layer goes back as well; otherwise the refused value would keep blocking
			// class values.
			RestoreValue(m_own, name, old);
			throw;
		}
	}
	else {
		RemovePropertyValue(space, ctx, si, ep, PL_OWN, name);
		RemovePropertyValue(space, ctx, si, ep, PL_CURRENT, name);
	}
}

void Object::WrapSetStatic(
	osk::Wrappable* element, const std::string& name, osk::Value* value, gc::Space* space,
	osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	static_cast<Object*>(element)->WrapSet(name, value, space, ctx, si, ep);
}

// Accepts a class value only if nothing stronger holds the name. An own value wins over the
// classes, and a value that a listed class gives under a higher modifier wins over this one. With
// equal modifiers the later call replaces the earlier.
void Object::SetPropertyFromClass(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::string& name, osk::Value* value, class_modifier_t modifier) {
	if (m_properties.find(name) == m_properties.end()) {
		Fail("Property '" + name + "' does not exist", ctx, si, ep);
	}
	if (m_own.find(name) != m_own.end()) {
		return;
	}
	for (const auto* link : m_classes) {
		const auto given = link->GetProperty(name, m_modifiers);
		if (given.value && given.modifier > modifier) {
			return;
		}
	}
	StorePropertyValue(space, ctx, si, ep, PL_CURRENT, name, value);
}

// Finds what the name falls back to once a class value goes: the own value, then the classes from
// last to first, then the default; with none of these the property is removed. If the classes "a
// b" both give a color, the one from "b" is taken.
void Object::UnsetPropertyFromClass(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::string& name) {
	osk::Value* replacement = GetOwnValue(name);
	if (!replacement) {
		for (auto it = m_classes.rbegin(); it != m_classes.rend(); ++it) {
			replacement = (*it)->GetProperty(name, m_modifiers).value;
			if (replacement) {
				break;
			}
		}
	}
	if (!replacement) {
		replacement = GetDefaultValue(name);
	}
	if (replacement) {
		StorePropertyValue(space, ctx, si, ep, PL_CURRENT, name, replacement);
	}
	else {
		RemovePropertyValue(space, ctx, si, ep, PL_CURRENT, name);
	}
}

void Object::SetClassesFromString(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::string& text) {
	const auto names = util::String::Split(text, ' ');
	for (auto it = names.begin(); it != names.end(); ++it) {
		// Looks for the name among those before it. For "a b a" the third name is found at the
		// first position and fails, before any class has changed.
		if (std::find(names.begin(), it, *it) != it) {
			Fail("Duplicate class: " + *it, ctx, si, ep);
		}
	}
	SetClasses(space, ctx, si, ep, names);
}

void Object::SetClasses(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::vector<std::string>& names) {
	if (m_is_initialised) {
		// Emptied first, so the values the old classes gave fall back to own
		// values, defaults or nothing, never to another old class.
		const auto old = std::move(m_classes);
		m_classes.clear();
		for (auto* link : old) {
			link->RemoveObject(space, ctx, si, ep, this);
		}
	}
	for (const auto& name : names) {
		auto* link = FindClass(name);
		if (!link) {
			Fail("Class '" + name + "' does not exist", ctx, si, ep);
		}
		// Listed before AddObject, so the class already counts when SetPropertyFromClass and
		// UnsetPropertyFromClass search m_classes.
		m_classes.push_back(link);
		// An element that is not yet initialised only lists its classes; AddObject is left out.
		if (m_is_initialised) {
			link->AddObject(space, ctx, si, ep, this, m_modifiers);
		}
	}
}

bool Object::HandlesProperty(const std::string& name) const {
	return m_properties.find(name) != m_properties.end();
}

ClassLink* Object::FindClass(const std::string& name) const {
	return m_ui ? m_ui->GetClass(name) : nullptr;
}

// Reads the text of the "class" property, not m_classes; an unset or non-string value gives no
// names.
std::vector<std::string> Object::GetClassNames() const {
	const auto* value = GetCurrentValue(CLASS);
	if (!value || value->type != osk::Value::T_STRING) {
		return {};
	}
	return util::String::Split(static_cast<const osk::value::String*>(value)->Text(), ' ');
}

void Object::ChangeClassList(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	std::vector<std::string>& names) {
	UpdateProperty(CLASS, new osk::value::String(space, util::String::Join(names, ' ')));
	SetClasses(space, ctx, si, ep, names);
}

// Adds a state such as CM_HOVER and tells each listed class about it. A modifier already set
// returns at once, so the classes do not hear of the same state twice in a row.
void Object::AddModifier(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	class_modifier_t modifier) {
	if (m_is_destroyed || !m_modifiers.insert(modifier).second) {
		return;
	}
	// By index: a pushed value may run code that changes the list.
	for (size_t i = 0; i < m_classes.size(); i++) {
		m_classes[i]->AddObjectModifier(space, ctx, si, ep, this, modifier);
	}
}

void Object::RemoveModifier(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	class_modifier_t modifier) {
	if (m_is_destroyed || m_modifiers.erase(modifier) == 0) {
		return;
	}
	for (size_t i = 0; i < m_classes.size(); i++) {
		m_classes[i]->RemoveObjectModifier(space, ctx, si, ep, this, modifier);
	}
}

void Object::Show() {
	// A removed element stays hidden: its actors and its parent's cache are gone.
	if (m_is_visible || m_is_destroyed) {
		return;
	}
	m_is_visible = true;
	std::lock_guard guard(m_actors_mutex);
	for (auto* actor : m_actors) {
		actor->Show();
	}
}

void Object::Hide() {
	if (!m_is_visible) {
		return;
	}
	{
		std::lock_guard guard(m_actors_mutex);
		for (auto* actor : m_actors) {
			actor->Hide();
		}
	}
	m_is_visible = false;
}

// A hidden or destroyed element takes no events. Otherwise a "*" handler, or a type added through
// AddEventTypes or AddEventType, lets the event in.
bool Object::IsEventRelevant(const input::Event& event) const {
	if (m_is_destroyed || !m_is_visible) {
		return false;
	}
	// A wildcard handler takes every event.
	if (const_cast<Object*>(this)->HasHandlers("*")) {
		return true;
	}
	return m_accepted_types.find(event.type) != m_accepted_types.end();
}

// Updates the hover state before the event is handled, so handlers already see the values the
// classes give under it. Mouse-out clears the modifier whether or not tracking is on, which covers
// tracking turned off meanwhile.
bool Object::ProcessEvent(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const input::Event& event) {
	if (!IsEventRelevant(event)) {
		return false;
	}
	if (event.type == input::EV_MOUSE_OVER) {
		if (m_is_hover_tracking) {
			AddModifier(space, ctx, si, ep, CM_HOVER);
		}
	}
	else if (event.type == input::EV_MOUSE_OUT) {
		RemoveModifier(space, ctx, si, ep, CM_HOVER);
	}
	return ProcessEventImpl(space, ctx, si, ep, event);
}

// Calls the script handlers for the event's name and returns true only when their result is a bool
// that is true. No handler, a result of another type or false all return false.
bool Object::ProcessEventImpl(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const input::Event& event) {
	// Asked again because code run meanwhile, by a modifier change or an override, may have hidden
	// or destroyed the element.
	if (!IsEventRelevant(event)) {
		return false;
	}
	const auto& name = event.GetTypeStr();
	if (!HasHandlers(name)) {
		return false;
	}
	properties_t data;
	WrapEvent(space, ctx, si, ep, event, data);
	auto* result = Trigger(
		space, ctx, si, ep, name,
		[&data](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&, properties_t& args) {
			args = data;
		},
		osk::Value::T_BOOL);
	const auto* value = result ? result->Deref() : nullptr;
	return value && value->type == osk::Value::T_BOOL && static_cast<const osk::value::Bool*>(value)->value;
}

// Fills in the data a script handler gets. Only key-down has data here; other events leave it
// empty, and overrides such as Input's add their own. Shift held with a printable "A" gives the
// key "A", a code, and modifiers with "shift" alone, since those not held are left out.
void Object::WrapEvent(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const input::Event& event, properties_t& data) {
	if (event.type != input::EV_KEY_DOWN) {
		return;
	}
	const auto& key = event.data.key;
	if (key.is_printable && key.key) {
		data.emplace("key", new osk::value::String(space, std::string(1, key.key)));
	}
	data.emplace("code", new osk::value::String(space, event.GetKeyCodeStr()));
	properties_t modifiers;
	if (key.modifiers & input::KM_SHIFT) {
		modifiers.emplace("shift", new osk::value::Bool(space, true));
	}
	if (key.modifiers & input::KM_CTRL) {
		modifiers.emplace("ctrl", new osk::value::Bool(space, true));
	}
	if (key.modifiers & input::KM_ALT) {
		modifiers.emplace("alt", new osk::value::Bool(space, true));
	}
	data.emplace("modifiers", new osk::value::Object(space, ctx, si, ep, std::move(modifiers)));
}

void Object::AddEventTypes(const std::unordered_set<input::event_type_t>& types) {
	m_accepted_types.insert(types.begin(), types.end());
}

void Object::AddEventType(input::event_type_t type) {
	m_accepted_types.insert(type);
}

// Registers a handler on another object and records it under an id of this element. Ids come from
// a counter first and, after it wraps, from those given back. The id returned belongs to this
// element, while handler_id is the target's own and is needed for Off.
uint16_t Object::Listen(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	osk::Wrappable* target, const std::string& event, osk::value::Callable* handler) {
	std::lock_guard guard(m_listen_mutex);
	uint16_t id = 0;
	if (!m_listener_ids_wrapped) {
		id = m_next_listener_id++;
		// After 65535 the 16-bit counter becomes 0, which marks the end of the fresh ids; the
		// counter then goes on from 1.
		if (m_next_listener_id == 0) {
			m_listener_ids_wrapped = true;
			m_next_listener_id = 1;
		}
	} else {
		// The next id from the counter on that no listener holds.
		if (m_free_listener_ids.empty()) {
			Fail("Too many listeners: all " + std::to_string(UINT16_MAX) + " listener ids are in use", ctx, si, ep);
		}
		// With free ids 3 and 9 and the counter at 5, lower_bound gives 9 and the counter moves to
		// 10. The next call finds nothing from 10 on, starts over and gives 3.
		auto free = m_free_listener_ids.lower_bound(m_next_listener_id);
		if (free == m_free_listener_ids.end()) {
			free = m_free_listener_ids.begin();
		}
		id = *free;
		m_free_listener_ids.erase(free);
		m_next_listener_id = id == UINT16_MAX ? 1 : id + 1;
	}
	uint16_t handler_id = 0;
	bool added = false;
	try {
		target->AddListener(this);
		added = true;
		handler_id = target->On(space, ctx, si, ep, event, handler);
	} catch (...) {
		// With no record of the listen, nothing would take it back before
		// this element goes, and the target would call into freed memory.
		if (added) {
			target->RemoveListener(this);
		}
		m_free_listener_ids.insert(id);
		throw;
	}
	// Both maps are filled only after On has succeeded: m_listeners finds a record by its id, and
	// m_listened finds the ids that belong to a target when it goes away.
	m_listeners.emplace(id, listener_t{ target, event, handler_id });
	m_listened[target].insert(id);
	return id;
}

// Takes back one listen by its id; an unknown id fails. A target that was destroyed before has a
// null pointer here, so only the record goes and the id becomes free.
void Object::Unlisten(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, uint16_t id) {
	std::lock_guard guard(m_listen_mutex);
	const auto it = m_listeners.find(id);
	if (it == m_listeners.end()) {
		Fail("Listener not found: " + std::to_string(id), ctx, si, ep);
	}
	auto* target = it->second.target;
	if (target) {
		target->Off(space, ctx, si, ep, it->second.event, it->second.handler_id);
		// Each id made one AddListener call, so it takes back one, even while other ids still
		// listen to the same target.
		target->RemoveListener(this);
		const auto listened = m_listened.find(target);
		if (listened != m_listened.end()) {
			listened->second.erase(id);
			if (listened->second.empty()) {
				m_listened.erase(listened);
			}
		}
	}
	m_listeners.erase(id);
	m_free_listener_ids.insert(id);
}

// The records stay, with a null target, so a script can still call "unlisten" with its id without
// an error and without touching the object that is gone.
void Object::OnListenedDestroyed(osk::Wrappable* target) {
	std::lock_guard guard(m_listen_mutex);
	const auto it = m_listened.find(target);
	if (it == m_listened.end()) {
		return;
	}
	for (const auto id : it->second) {
		const auto listener = m_listeners.find(id);
		if (listener != m_listeners.end()) {
			listener->second.target = nullptr;
		}
	}
	m_listened.erase(it);
}

// Prepares an actor for the interface and takes ownership of it: ClearActors deletes it later, so
// the caller must not. The two flags are added to those already set, and without a parent the
// actor gets no cache parent here.
void Object::AddActor(scene::actor::Actor* actor) {
	actor->SetPositionZ(0.5f);
	if (m_parent) {
		actor->SetCacheParent(m_parent->GetCache());
	}
	actor->SetRenderFlags(
		actor->GetRenderFlags() | scene::actor::Actor::RF_IGNORE_LIGHTING | scene::actor::Actor::RF_IGNORE_CAMERA);
	if (m_ui) {
		m_ui->GetScene()->AddActor(actor);
	}
	std::lock_guard guard(m_actors_mutex);
	m_actors.push_back(actor);
}

void Object::ClearActors() {
	std::lock_guard guard(m_actors_mutex);
	// Without the root object (the tree is being torn down) each actor
	// still knows its scene; deleting it there keeps it from leaking and
	// leaves the scene no dangling entry.
	for (auto* actor : m_actors) {
		auto* scene = m_ui ? m_ui->GetScene() : actor->GetScene();
		if (scene) {
			scene->RemoveActor(actor);
		}
		delete actor;
	}
	m_actors.clear();
}

void Object::UpdateActorCaches() {
	if (!m_is_visible) {
		return;
	}
	std::lock_guard guard(m_actors_mutex);
	for (auto* actor : m_actors) {
		actor->UpdateCache();
	}
}

void Object::AddIterativeHandler(const std::function<void()>& f) {
	m_has_iterative_handler = true;
	if (m_ui) {
		m_ui->AddIterativeObject(this, f);
	}
}

// Zero stands for no handle. The caller's variable is cleared through the reference, so a second
// call does nothing.
void Object::RemoveGlobalEventHandler(uint64_t& handle) {
	if (handle && m_ui) {
		m_ui->RemoveGlobalEventHandler(handle);
	}
	handle = 0;
}

void Object::ShowAsPopup(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::function<void()>& on_close) {
	if (!m_ui) {
		return;
	}
	// An element that is already the popup is removed first and then set again with the new
	// on_close.
	if (m_ui->GetPopup() == this) {
		m_ui->RemovePopup(space, ctx, si, ep, this);
	}
	m_ui->SetPopup(space, ctx, si, ep, this, on_close);
	m_is_popup = true;
}

void Object::HidePopup(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (!m_is_popup) {
		return;
	}
	// Cleared before RemovePopup, so a call to HidePopup from inside it returns at once.
	m_is_popup = false;
	if (m_ui) {
		m_ui->RemovePopup(space, ctx, si, ep, this);
	}
}

// The base has no geometry; callers such as Destroy and Listview's Place test for null.
geometry::Geometry* Object::GetGeometry() const {
	return nullptr;
}

// Cuts the link to the root object. The methods here test m_ui before using it, so the element can
// still be destroyed afterwards; ClearActors then goes by each actor's own scene.
void Object::UnsetUI() {
	m_ui = nullptr;
}

void Object::UnsetParent() {
	m_parent = nullptr;
}

// Takes the element apart once; after that, further calls return at once. Listeners and timers go
// first, then the "remove" handlers run while the element still has its actors, classes and
// geometry, and only then are these given up. Until m_is_destroyed is set near the end, WrapSet
// still accepts values from those handlers.
void Object::Destroy(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (m_is_destroyed) {
		return;
	}
	m_is_going = true;
	{
		std::lock_guard guard(m_listen_mutex);
		for (const auto& it : m_listeners) {
			if (it.second.target) {
				try {
					it.second.target->Off(space, ctx, si, ep, it.second.event, it.second.handler_id);
				}
				catch (const osk::Exception&) {
					// A script already took the handler off the target: it is
					// detached, as destruction wants, and the other steps run.
				}
				it.second.target->RemoveListener(this);
			}
		}
		for (const auto& it : m_listeners) {
			m_free_listener_ids.insert(it.first);
		}
		m_listeners.clear();
		m_listened.clear();
	}
	{
		std::lock_guard guard(m_timers_mutex);
		// Without a context or its OSK there is nothing to stop the timers through; the list is
		// emptied all the same.
		auto* async = ctx && ctx->GetOSK() ? ctx->GetOSK()->GetAsync() : nullptr;
		if (async) {
			for (const auto id : m_timers) {
				async->StopTimer(id);
			}
		}
		m_timers.clear();
	}
	// A failing handler must not leave the element half taken apart, still
	// drawn: its error waits until every step has run.
	std::exception_ptr error;
	try {
		Trigger(space, ctx, si, ep, "remove", nullptr);
	}
	catch (...) {
		error = std::current_exception();
	}
	// Hide is virtual, so an Input also leaves the focus order here, which needs m_ui to be still
	// set.
	Hide();
	if (m_is_popup) {
		if (m_ui) {
			m_ui->RemovePopup(space, ctx, si, ep, this);
		}
		m_is_popup = false;
	}
	auto* geometry = GetGeometry();
	if (geometry) {
		geometry->Detach();
	}
	if (m_ui) {
		SetClasses(space, ctx, si, ep, {});
		if (m_has_iterative_handler) {
			m_ui->RemoveIterativeObject(this);
		}
	}
	ClearActors();
	// A rectangle geometry has actors of its own, which the ClearActors call above does not cover.
	if (geometry && geometry->GetType() == geometry::Geometry::GT_RECTANGLE) {
		geometry->AsRectangle()->ClearActors();
	}
	m_is_destroyed = true;
	if (error) {
		std::rethrow_exception(error);
	}
}

bool Object::TryParseColor(
	osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, const std::string& text,
	types::Color& out) {
	return ColorString::TryParseColor(ctx, si, ep, text, out);
}

void Object::ParseColor(
	osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, const std::string& text,
	types::Color& out) {
	ColorString::ParseColor(ctx, si, ep, text, out);
}

osk::Value* Object::GetCurrentValue(const std::string& name) const {
	const auto it = m_current.find(name);
	return it == m_current.end() ? nullptr : it->second;
}

osk::Value* Object::GetOwnValue(const std::string& name) const {
	const auto it = m_own.find(name);
	return it == m_own.end() ? nullptr : it->second;
}

osk::Value* Object::GetDefaultValue(const std::string& name) const {
	const auto it = m_defaults.find(name);
	return it == m_defaults.end() ? nullptr : it->second;
}

// Makes the script object on the first call and returns the same one afterwards. The natives such
// as "on" and "trigger" are put in first, then the current values. From then on UpdateProperty and
// the other writers of m_current pass their changes on to it.
osk::Value* Object::Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (m_wrapobj) {
		return m_wrapobj;
	}
	properties_t properties;
	properties.emplace(
		"on", MakeMethod(
				  space, ctx,
				  [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
						 const std::vector<osk::Value*>& arguments) -> osk::Value* {
					  osk::ExpectArgs(arguments, 2, ctx, si, ep);
					  const auto* event = static_cast<osk::value::String*>(
						  osk::ExpectArgType(arguments, 0, osk::Value::T_STRING, ctx, si, ep));
					  auto* handler = static_cast<osk::value::Callable*>(
						  osk::ExpectArgType(arguments, 1, osk::Value::T_CALLABLE, ctx, si, ep));
					  return new osk::value::Int(space, On(space, ctx, si, ep, event->Text(), handler));
				  }));
	properties.emplace(
		"off", MakeMethod(
				   space, ctx,
				   [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
						  const std::vector<osk::Value*>& arguments) -> osk::Value* {
					   osk::ExpectArgsRange(arguments, 1, 2, ctx, si, ep);
					   const auto* event = static_cast<osk::value::String*>(
						   osk::ExpectArgType(arguments, 0, osk::Value::T_STRING, ctx, si, ep));
					   // With only the event name given, Off gets the id 0.
					   uint16_t id = 0;
					   if (arguments.size() == 2) {
						   id = static_cast<uint16_t>(
							   static_cast<osk::value::Int*>(
								   osk::ExpectArgType(arguments, 1, osk::Value::T_INT, ctx, si, ep))
								   ->value);
					   }
					   Off(space, ctx, si, ep, event->Text(), id);
					   return new osk::value::Undefined(space);
				   }));
	properties.emplace(
		"trigger", MakeMethod(
					   space, ctx,
					   [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							  osk::ExecutionPointer& ep, const std::vector<osk::Value*>& arguments) -> osk::Value* {
						   osk::ExpectArgsRange(arguments, 1, 2, ctx, si, ep);
						   const auto* event = static_cast<osk::value::String*>(
							   osk::ExpectArgType(arguments, 0, osk::Value::T_STRING, ctx, si, ep));
						   const osk::value::Object* data = nullptr;
						   if (arguments.size() == 2) {
							   data = static_cast<osk::value::Object*>(
								   osk::ExpectArgType(arguments, 1, osk::Value::T_OBJECT, ctx, si, ep));
						   }
						   return Trigger(
							   space, ctx, si, ep, event->Text(),
							   [data](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
									  std::map<std::string, osk::Value*>& args) {
								   if (data) {
									   args = data->GetProperties();
								   }
							   });
					   }));
	properties.emplace(
		"show", MakeMethod(
					space, ctx,
					[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
						   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& arguments) -> osk::Value* {
						osk::ExpectArgs(arguments, 0, ctx, si, ep);
						Show();
						return new osk::value::Undefined(space);
					}));
	properties.emplace(
		"hide", MakeMethod(
					space, ctx,
					[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
						   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& arguments) -> osk::Value* {
						osk::ExpectArgs(arguments, 0, ctx, si, ep);
						Hide();
						return new osk::value::Undefined(space);
					}));
	for (const auto& it : m_current) {
		// A current value never replaces one of the natives.
		properties.emplace(it.first, it.second);
	}
	// WrapSetStatic gets this element back and sends script assignments through WrapSet, so the
	// type and read-only checks apply to them.
	m_wrapobj = new osk::value::Object(
		space, ctx, si, ep, std::move(properties), m_object_class, this, &Object::WrapSetStatic);
	return m_wrapobj;
}

// Reports to the collector what the element keeps alive: the script object, the current, default
// and own values, and its classes. A default is reported even while another value replaces it,
// since UnsetPropertyFromClass may bring it back.
void Object::GetReachableObjects(gc::Reachable& reachable) {
	osk::GCWrappable::GetReachableObjects(reachable);
	reachable.Visit(m_wrapobj);
	for (const auto& it : m_current) {
		reachable.Visit(it.second);
	}
	for (const auto& it : m_defaults) {
		reachable.Visit(it.second);
	}
	for (const auto& it : m_own) {
		reachable.Visit(it.second);
	}
	// Classes may outlive their registration in the root (a clear forgets
	// them), so the element keeps the ones it still lists.
	for (auto* link : m_classes) {
		reachable.Visit(dynamic_cast<gc::Object*>(link));
	}
}

}  // namespace dom
}  // namespace ui
