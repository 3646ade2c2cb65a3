/*
 * Keeps named sets of properties that UI elements subscribe to, and pushes each change on to
 * whatever depends on it. m_own holds what was defined through SetProperties, while m_in_force
 * holds the values that apply, inherited ones included. A change to m_in_force goes to the script
 * objects, then to the child classes that lack a definition of their own, then to the subscribed
 * elements. States such as hover live in sub-classes, which record the elements currently in that
 * state and hold the values for it. Pushing calls into elements, which may change classes and
 * subscriptions, so the loops that push run over copies.
 */
#include "ui/Class.h"

#include "gc/Reachable.h"
#include "osk/Bindings.h"
#include "osk/Exception.h"
#include "osk/callable/Native.h"
#include "osk/value/Array.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "ui/UI.h"
#include "ui/dom/Method.h"
#include "ui/dom/Object.h"

namespace ui {

namespace {

const std::string UI_ERROR = "";
const std::string WRAP_CLASS = "class";

// Pushes go to a copy of the subscribers: a setter may make elements take or
// drop this class meanwhile.
std::vector<dom::Object*> Subscribers(const std::unordered_map<dom::Object*, class_modifiers_t>& subscribers) {
	std::vector<dom::Object*> result;
	result.reserve(subscribers.size());
	for (const auto& it : subscribers) {
		result.push_back(it.first);
	}
	return result;
}

}  // namespace

const std::map<std::string, class_modifier_t>& Class::GetModifierCodes() {
	static const std::map<std::string, class_modifier_t> codes = {
		{ "_focus", CM_FOCUS }, { "_hover", CM_HOVER }, { "_selected", CM_SELECTED },
		{ "_highlight", CM_HIGHLIGHT }, { "_active", CM_ACTIVE },
	};
	return codes;
}

// The array is indexed by the modifier's numeric value, so its order has to follow the enum's. A
// value above CM_ACTIVE yields the empty string.
const std::string& Class::GetModifierName(class_modifier_t modifier) {
	static const std::string names[] = { "", "_focus", "_hover", "_selected", "_highlight", "_active" };
	return names[modifier <= CM_ACTIVE ? modifier : 0];
}

// Only the exact names in the code table count, so another name that starts with an underscore is
// an ordinary property. The test of the first character spares most names the map lookup.
bool Class::IsModifierName(const std::string& name) {
	return !name.empty() && name[0] == '_' && GetModifierCodes().count(name) != 0;
}

Class::Class(gc::Space* space, const UI* ui, const std::string& name, bool with_modifiers)
	: osk::GCWrappable(space)
	, m_ui(ui)
	, m_name(name)
	, m_with_modifiers(with_modifiers) {
	if (with_modifiers) {
		// Sub-classes are built without modifiers, which ends the recursion after one level. A
		// class "button" gets a sub-class named "button._hover", for example.
		for (const auto modifier : { CM_HOVER, CM_ACTIVE, CM_SELECTED, CM_HIGHLIGHT, CM_FOCUS }) {
			m_sub_classes.emplace(modifier, new Class(space, ui, name + "." + GetModifierName(modifier), false));
		}
	}
}

Class::~Class() = default;

Class* Class::GetSubClass(class_modifier_t modifier) const {
	const auto it = m_sub_classes.find(modifier);
	return it == m_sub_classes.end() ? nullptr : it->second;
}

// Builds a new script object from the current state, with assignments routed back through
// WrapSetStatic. The methods go in first, and emplace keeps an existing entry, so a property
// called "set" does not displace the method.
osk::Value* Class::Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	typedef std::function<osk::Value*(
		gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&, const std::vector<osk::Value*>&)>
		f_t;
	// The callbacks below capture only `this` and take space, context and position from their own
	// call, because they run after this Wrap call has returned.
	const auto method = [this, space, ctx](f_t f) {
		return new dom::Method(space, ctx, this, std::move(f));
	};
	osk::value::Object::properties_t members;
	members.emplace(
		"extend", method([this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
								osk::ExecutionPointer& ep, const std::vector<osk::Value*>& arguments) {
			osk::ExpectArgs(arguments, 1, ctx, si, ep);
			const auto* name =
				static_cast<osk::value::String*>(osk::ExpectArgType(arguments, 0, osk::Value::T_STRING, ctx, si, ep));
			Extend(space, ctx, si, ep, name->Text());
			// Returning a fresh wrapper lets scripts chain calls and shows them the values just
			// inherited.
			return Wrap(space, ctx, si, ep);
		}));
	members.emplace(
		"set", method([this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							 osk::ExecutionPointer& ep, const std::vector<osk::Value*>& arguments) {
			osk::ExpectArgs(arguments, 1, ctx, si, ep);
			auto* object =
				static_cast<osk::value::Object*>(osk::ExpectArgType(arguments, 0, osk::Value::T_OBJECT, ctx, si, ep));
			// A copy: the script object may be one of this class's own.
			const properties_t properties = object->GetProperties();
			SetProperties(space, ctx, si, ep, properties);
			return Wrap(space, ctx, si, ep);
		}));
	members.emplace(
		"unset", method([this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& arguments) {
			osk::ExpectArgs(arguments, 1, ctx, si, ep);
			auto* array =
				static_cast<osk::value::Array*>(osk::ExpectArgType(arguments, 0, osk::Value::T_ARRAY, ctx, si, ep));
			// All names are gathered and checked before the first removal, so a wrong item in the
			// array throws with the class unchanged.
			std::vector<std::string> names;
			for (const auto* item : array->elements) {
				const auto* v = item ? item->Deref() : nullptr;
				if (!v || v->type != osk::Value::T_STRING) {
					throw osk::Exception(
						UI_ERROR, "Expected array of property names, got: " + array->ToString(), ctx, si, ep);
				}
				names.push_back(static_cast<const osk::value::String*>(v)->Text());
			}
			UnsetProperties(space, ctx, si, ep, names);
			return Wrap(space, ctx, si, ep);
		}));
	for (const auto& it : m_in_force) {
		members.emplace(it.first, it.second);
	}
	for (const auto& it : m_sub_classes) {
		// A state that was defined by a script already appears as the object it was given.
		// Otherwise the sub-class is wrapped, and the test saves building a wrapper that emplace
		// would discard.
		if (members.find(GetModifierName(it.first)) == members.end()) {
			members.emplace(GetModifierName(it.first), it.second->Wrap(space, ctx, si, ep));
		}
	}
	return new osk::value::Object(space, ctx, si, ep, std::move(members), WRAP_CLASS, this, &Class::WrapSetStatic);
}

void Class::WrapSet(
	const std::string& name, osk::Value* value, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep) {
	SetProperty(space, ctx, si, ep, name, value);
}

void Class::WrapSetStatic(
	osk::Wrappable* cls, const std::string& name, osk::Value* value, gc::Space* space, osk::context::Context* ctx,
	const osk::si_t& si, osk::ExecutionPointer& ep) {
	// The cast relies on Wrap having passed this very Class as the object's owner.
	static_cast<Class*>(cls)->WrapSet(name, value, space, ctx, si, ep);
}

void Class::GetReachableObjects(gc::Reachable& reachable) {
	osk::GCWrappable::GetReachableObjects(reachable);
	// Both maps are visited because they can hold different values for one name: SetProperty
	// replaces the value in force without touching m_own.
	for (const auto& it : m_own) {
		reachable.Visit(it.second);
	}
	for (const auto& it : m_in_force) {
		reachable.Visit(it.second);
	}
	for (const auto& it : m_sub_classes) {
		reachable.Visit(it.second);
	}
	for (auto* child : m_children) {
		reachable.Visit(child);
	}
}

// Keeps the script objects already handed out in step with m_in_force. RemoveProperty passes null
// here for a name that is gone.
void Class::AssignInScriptObjects(const std::string& name, osk::Value* value) {
	ForEachWrapObject([&name, value](osk::value::Object* object) {
		object->Assign(name, value);
	});
}

void Class::SetProperty(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::string& name, osk::Value* value) {
	const auto found = m_in_force.find(name);
	// Compares identity, not contents: setting the same object again after changing its members
	// pushes nothing. Interned values are exempt and are pushed each time.
	if (found != m_in_force.end() && found->second == value && !(value && value->is_interned)) {
		return;
	}
	const bool is_modifier = IsModifierName(name);
	if (is_modifier) {
		auto* sub = m_with_modifiers ? GetSubClass(GetModifierCodes().at(name)) : nullptr;
		if (!sub) {
			// A sub-class has no states of its own to define.
			throw osk::Exception(UI_ERROR, "Class " + m_name + " can't define " + name, ctx, si, ep);
		}
		const auto* v = value ? value->Deref() : nullptr;
		if (!v || v->type != osk::Value::T_OBJECT) {
			throw osk::Exception(
				UI_ERROR,
				"Class " + name + " definition must be Object, found " + (v ? v->GetTypeString() : "Undefined") +
					": " + (v ? v->ToString() : "undefined"),
				ctx, si, ep);
		}
		// The definition is merged into the sub-class: names it does not mention keep their values
		// there. The checks above come first, so a refused definition leaves the sub-class and
		// m_in_force as they were.
		const properties_t properties = static_cast<const osk::value::Object*>(v)->GetProperties();
		for (const auto& it : properties) {
			sub->SetProperty(space, ctx, si, ep, it.first, it.second);
		}
	}
	// Stored before anything is pushed, so code that looks the property up during a push finds the
	// new value. Each insertion into m_in_force, m_own or m_children in these methods is followed
	// by Stored(), and new ones should keep that pairing.
	m_in_force.insert_or_assign(name, value);
	Stored();
	AssignInScriptObjects(name, value);
	const std::vector<Class*> children(m_children.begin(), m_children.end());
	for (auto* child : children) {
		// A child's own definition shields it and, through it, its descendants from the parent's
		// value.
		if (child->m_own.find(name) == child->m_own.end()) {
			child->SetProperty(space, ctx, si, ep, name, value);
		}
	}
	// A state's definition is no property of an element. Elements in that state were already
	// reached by the sub-class's SetProperty above.
	if (!is_modifier) {
		for (auto* object : Subscribers(m_subscribers)) {
			object->SetPropertyFromClass(space, ctx, si, ep, name, value, CM_NONE);
		}
	}
}

void Class::SetProperties(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const properties_t& properties) {
	for (const auto& it : properties) {
		// Recording the name as own comes first, because pushes from a parent skip names found in
		// m_own.
		m_own.insert_or_assign(it.first, it.second);
		Stored();
		SetProperty(space, ctx, si, ep, it.first, it.second);
	}
}

void Class::RemoveProperty(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::string& name) {
	const auto it = m_in_force.find(name);
	if (it == m_in_force.end()) {
		return;
	}
	// Erased before the notifications, so an element that asks this class for a replacement no
	// longer finds the old value.
	m_in_force.erase(it);
	AssignInScriptObjects(name, nullptr);
	const std::vector<Class*> children(m_children.begin(), m_children.end());
	for (auto* child : children) {
		if (child->m_own.find(name) == child->m_own.end()) {
			child->RemoveProperty(space, ctx, si, ep, name);
		}
	}
	if (!IsModifierName(name)) {
		for (auto* object : Subscribers(m_subscribers)) {
			object->UnsetPropertyFromClass(space, ctx, si, ep, name);
		}
	}
}

void Class::UnsetProperties(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::vector<std::string>& names) {
	for (const auto& name : names) {
		const auto it = m_own.find(name);
		// Names that are merely inherited are skipped, since they can only be removed where they
		// are defined.
		if (it == m_own.end()) {
			continue;
		}
		m_own.erase(it);
		// Without a parent, the end iterator merely gives `inherited` a value. The test of
		// m_parent below keeps it from being compared with another map's iterator. If the parent
		// has color red and this class had its own blue, unsetting color brings back red; with no
		// parent, color is removed.
		const auto inherited = m_parent ? m_parent->m_in_force.find(name) : m_in_force.end();
		if (m_parent && inherited != m_parent->m_in_force.end()) {
			SetProperty(space, ctx, si, ep, name, inherited->second);
		}
		else {
			RemoveProperty(space, ctx, si, ep, name);
		}
	}
}

void Class::Extend(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::string& name) {
	auto* parent = m_ui ? m_ui->GetClass(name) : nullptr;
	if (!parent) {
		throw osk::Exception(UI_ERROR, "Class '" + name + "' does not exist", ctx, si, ep);
	}
	if (parent == m_parent) {
		return;
	}
	if (m_parent) {
		// The old parent has to withdraw its values before the new one adds its own. In the
		// reverse order, names that both define would be removed right after being inherited.
		m_parent->RemoveChildClass(space, ctx, si, ep, this);
	}
	m_parent = parent;
	parent->AddChildClass(space, ctx, si, ep, this);
}

void Class::AddChildClass(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, Class* child) {
	m_children.insert(child);
	Stored();
	// SetProperty on the child also carries each value to the child's own children, so a whole
	// subtree is updated by one Extend.
	const properties_t values = m_in_force;
	for (const auto& it : values) {
		if (child->m_own.find(it.first) == child->m_own.end()) {
			child->SetProperty(space, ctx, si, ep, it.first, it.second);
		}
	}
}

void Class::RemoveChildClass(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, Class* child) {
	const properties_t values = m_in_force;
	// Matches by name: with color and width in force here and color defined by the child itself,
	// only width is taken from the child.
	for (const auto& it : values) {
		if (child->m_own.find(it.first) == child->m_own.end()) {
			child->RemoveProperty(space, ctx, si, ep, it.first);
		}
	}
	m_children.erase(child);
}

// A value from one of the given states beats the plain one, and the returned modifier tells which
// level it came from. An empty result means that no level has the name.
dom::ClassLink::value_t Class::GetProperty(const std::string& name, const class_modifiers_t& modifiers) const {
	if (!m_sub_classes.empty()) {
		for (const auto modifier : modifiers) {
			const auto* sub = GetSubClass(modifier);
			if (!sub) {
				continue;
			}
			const auto it = sub->m_in_force.find(name);
			if (it != sub->m_in_force.end()) {
				return { it->second, modifier };
			}
		}
	}
	const auto it = m_in_force.find(name);
	if (it != m_in_force.end()) {
		return { it->second, CM_NONE };
	}
	return {};
}

// Null and undefined entries count as absent, so they neither hide a lower state's value nor serve
// as a replacement when a state ends.
osk::Value* Class::GetDefinedValue(class_modifier_t modifier, const std::string& name) const {
	const auto* sub = GetSubClass(modifier);
	if (!sub) {
		return nullptr;
	}
	const auto it = sub->m_in_force.find(name);
	if (it == sub->m_in_force.end() || !it->second || it->second->type == osk::Value::T_UNDEFINED) {
		return nullptr;
	}
	return it->second;
}

void Class::AddObject(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	dom::Object* object, const class_modifiers_t& modifiers) {
	m_subscribers.emplace(object, modifiers);
	// A sub-class only records the element. Its values are pushed by the class that owns it, which
	// knows the other active states.
	if (!m_with_modifiers) {
		return;
	}
	for (const auto modifier : modifiers) {
		if (auto* sub = GetSubClass(modifier)) {
			sub->AddObject(space, ctx, si, ep, object, {});
		}
	}
	ApplyProperties(space, ctx, si, ep, object, CM_NONE);
}

void Class::ApplyProperties(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	dom::Object* object, class_modifier_t level) {
	// Plain values go first and state values after them: with color red here and blue under
	// _hover, a hovered element receives red at CM_NONE, then blue at CM_HOVER.
	const properties_t values = m_in_force;
	for (const auto& it : values) {
		if (!IsModifierName(it.first)) {
			object->SetPropertyFromClass(space, ctx, si, ep, it.first, it.second, level);
		}
	}
	if (!m_with_modifiers) {
		return;
	}
	// Looked up only after the pushes above, since a setter may have dropped the element from this
	// class. The modifiers are copied for the same reason.
	const auto record = m_subscribers.find(object);
	if (record == m_subscribers.end()) {
		return;
	}
	const class_modifiers_t modifiers = record->second;
	for (const auto modifier : modifiers) {
		if (auto* sub = GetSubClass(modifier)) {
			sub->ApplyProperties(space, ctx, si, ep, object, modifier);
		}
	}
}

void Class::RemoveObject(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	dom::Object* object) {
	const auto record = m_subscribers.find(object);
	if (!m_with_modifiers) {
		if (record != m_subscribers.end()) {
			m_subscribers.erase(record);
		}
		return;
	}
	// Collecting names in a set makes each property unset once, even when both the plain level and
	// several states define it.
	std::set<std::string> names;
	for (const auto& it : m_in_force) {
		if (!IsModifierName(it.first)) {
			names.insert(it.first);
		}
	}
	if (record != m_subscribers.end()) {
		for (const auto modifier : record->second) {
			if (auto* sub = GetSubClass(modifier)) {
				// On a sub-class this erases the record and calls no element, so record->second
				// can be walked without a copy.
				sub->RemoveObject(space, ctx, si, ep, object);
				for (const auto& it : sub->m_in_force) {
					names.insert(it.first);
				}
			}
		}
	}
	for (const auto& name : names) {
		object->UnsetPropertyFromClass(space, ctx, si, ep, name);
	}
	// Erases by key because the calls above may have changed the map and invalidated `record`.
	m_subscribers.erase(object);
}

void Class::AddObjectModifier(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	dom::Object* object, class_modifier_t modifier) {
	// An element that does not use this class has no record to change.
	const auto record = m_subscribers.find(object);
	// The state is recorded even when there is no sub-class for it. Adding a state the element
	// already has changes nothing.
	if (record == m_subscribers.end() || !record->second.insert(modifier).second) {
		return;
	}
	auto* sub = GetSubClass(modifier);
	if (!sub) {
		return;
	}
	sub->AddObject(space, ctx, si, ep, object, {});
	const properties_t values = sub->m_in_force;
	for (const auto& it : values) {
		if (IsModifierName(it.first)) {
			continue;
		}
		bool overridden = false;
		const auto current = m_subscribers.find(object);
		if (current != m_subscribers.end()) {
			// Walks the active states from the highest down to the one just added. If a selected
			// element becomes hovered and both states define color, the selected color stays,
			// while a width defined only by _hover is pushed. The record is looked up anew for
			// each property because a setter may have altered it.
			for (auto m = current->second.rbegin(); m != current->second.rend() && *m > modifier; ++m) {
				if (GetDefinedValue(*m, it.first)) {
					overridden = true;
					break;
				}
			}
		}
		if (!overridden) {
			object->SetPropertyFromClass(space, ctx, si, ep, it.first, it.second, modifier);
		}
	}
}

void Class::RemoveObjectModifier(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	dom::Object* object, class_modifier_t modifier) {
	const auto record = m_subscribers.find(object);
	if (record == m_subscribers.end() || record->second.erase(modifier) == 0) {
		return;
	}
	auto* sub = GetSubClass(modifier);
	if (!sub) {
		return;
	}
	// The element leaves the sub-class first, so later changes to that state's values no longer
	// reach it.
	sub->RemoveObject(space, ctx, si, ep, object);
	const properties_t values = sub->m_in_force;
	for (const auto& it : values) {
		if (IsModifierName(it.first)) {
			continue;
		}
		osk::Value* replacement = nullptr;
		const auto current = m_subscribers.find(object);
		if (current != m_subscribers.end()) {
			// The highest remaining state that defines the name wins, then the plain value;
			// failing both, the property is unset. With plain red, _hover blue and _active green,
			// an element that is hovered and active goes from green to blue when _active ends, and
			// to red when _hover ends too.
			for (auto m = current->second.rbegin(); m != current->second.rend() && !replacement; ++m) {
				replacement = GetDefinedValue(*m, it.first);
			}
		}
		if (!replacement) {
			const auto own = m_in_force.find(it.first);
			if (own != m_in_force.end() && own->second && own->second->type != osk::Value::T_UNDEFINED) {
				replacement = own->second;
			}
		}
		if (replacement) {
			// The level passed is the state that has ended, not the one the replacement comes
			// from.
			object->SetPropertyFromClass(space, ctx, si, ep, it.first, replacement, modifier);
		}
		else {
			object->UnsetPropertyFromClass(space, ctx, si, ep, it.first);
		}
	}
}

}  // namespace ui
