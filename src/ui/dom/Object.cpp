#include "ui/dom/Object.h"

#include <algorithm>
#include <atomic>

#include "gc/Reachable.h"
#include "osk/Bindings.h"
#include "osk/Exception.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "ui/UI.h"
#include "ui/dom/ClassLink.h"
#include "ui/dom/Method.h"
#include "util/String.h"

namespace ui {
namespace dom {

namespace {

// The error class of the interface's own errors.
const std::string UI_ERROR = "";

const std::string ID = "id";
const std::string CLASS = "class";

std::atomic<uint64_t> s_next_numeric_id{ 0 };

[[noreturn]] void Fail(
	const std::string& reason, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	throw osk::Exception(UI_ERROR, reason, ctx, si, ep);
}

}  // namespace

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
			m_id = static_cast<osk::value::String*>(value)->value;
		},
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) { m_id.clear(); });
	// Without an unsetter: unsetting "class" leaves the classes applied.
	Property(
		space, ctx, si, ep, CLASS, osk::Value::T_STRING, nullptr, 0,
		[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			   osk::Value* value) {
			SetClassesFromString(space, ctx, si, ep, static_cast<osk::value::String*>(value)->value);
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
						->value;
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
						->value;
				auto names = GetClassNames();
				const auto end = std::remove(names.begin(), names.end(), name);
				if (end == names.end()) {
					return nullptr;
				}
				names.erase(end, names.end());
				ChangeClassList(space, ctx, si, ep, names);
				return nullptr;
			}));
}

Object::~Object() = default;

osk::Value* Object::MakeMethod(gc::Space* space, osk::context::Context* ctx, f_method_t f) {
	return new ui::dom::Method(space, ctx, this, std::move(f));
}

void Object::Property(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::string& name, const osk::Value::type_t& type, osk::Value* default_value, uint8_t flags,
	const f_on_set_t& f_on_set, const f_on_unset_t& f_on_unset) {
	m_properties.emplace(name, property_t{ type, flags, f_on_set, f_on_unset });
	if (default_value) {
		m_defaults.emplace(name, default_value);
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

void Object::Method(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::string& name, osk::Value* native) {
	Property(space, ctx, si, ep, name, osk::Value::T_CALLABLE, native, PF_READONLY);
}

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

void Object::StorePropertyValue(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, layer_t layer,
	const std::string& name, osk::Value* value) {
	auto& values = layer == PL_OWN ? m_own : m_current;
	const auto it = values.find(name);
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
	if (m_is_initialised && property != m_properties.end()) {
		CheckType(ctx, si, ep, name, property->second, value);
	}
	// Also keeps the script object in step while the element is not yet
	// initialised.
	UpdateProperty(name, value);
	if (m_is_initialised && property != m_properties.end()) {
		SetProperty(space, ctx, si, ep, name, value);
	}
}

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
	values.erase(it);
	if (layer == PL_CURRENT) {
		if (m_wrapobj) {
			m_wrapobj->Assign(name, nullptr);
		}
		if (m_is_initialised && m_properties.find(name) != m_properties.end()) {
			UnsetProperty(space, ctx, si, ep, name);
		}
	}
}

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

void Object::UpdateProperty(const std::string& name, osk::Value* value) {
	m_current.insert_or_assign(name, value);
	if (m_wrapobj) {
		m_wrapobj->Assign(name, value);
	}
}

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
	m_is_initialised = true;
	for (const auto& it : m_initial) {
		// A name no class of the element registered is the caller's to check
		// (a container forwards such names to its parts).
		if (m_properties.find(it.first) != m_properties.end()) {
			SetProperty(space, ctx, si, ep, it.first, it.second);
		}
	}
}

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
		if (m_is_initialised) {
			CheckType(ctx, si, ep, name, property->second, value);
		}
		StorePropertyValue(space, ctx, si, ep, PL_OWN, name, value);
		StorePropertyValue(space, ctx, si, ep, PL_CURRENT, name, value);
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
		m_classes.push_back(link);
		if (m_is_initialised) {
			link->AddObject(space, ctx, si, ep, this, m_modifiers);
		}
	}
}

ClassLink* Object::FindClass(const std::string&) const {
	// The root's registry holds no class an element can take yet: its
	// classes do not link to elements.
	return nullptr;
}

std::vector<std::string> Object::GetClassNames() const {
	const auto* value = GetCurrentValue(CLASS);
	if (!value || value->type != osk::Value::T_STRING) {
		return {};
	}
	return util::String::Split(static_cast<const osk::value::String*>(value)->value, ' ');
}

void Object::ChangeClassList(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	std::vector<std::string>& names) {
	UpdateProperty(CLASS, new osk::value::String(space, util::String::Join(names, ' ')));
	SetClasses(space, ctx, si, ep, names);
}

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
	m_is_visible = true;
}

void Object::Hide() {
	m_is_visible = false;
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
					  return new osk::value::Int(space, On(space, ctx, si, ep, event->value, handler));
				  }));
	properties.emplace(
		"off", MakeMethod(
				   space, ctx,
				   [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
						  const std::vector<osk::Value*>& arguments) -> osk::Value* {
					   osk::ExpectArgsRange(arguments, 1, 2, ctx, si, ep);
					   const auto* event = static_cast<osk::value::String*>(
						   osk::ExpectArgType(arguments, 0, osk::Value::T_STRING, ctx, si, ep));
					   uint16_t id = 0;
					   if (arguments.size() == 2) {
						   id = static_cast<uint16_t>(
							   static_cast<osk::value::Int*>(
								   osk::ExpectArgType(arguments, 1, osk::Value::T_INT, ctx, si, ep))
								   ->value);
					   }
					   Off(space, ctx, si, ep, event->value, id);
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
							   space, ctx, si, ep, event->value,
							   [data](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
									  std::map<std::string, osk::Value*>& args) {
								   if (data) {
									   args = data->properties;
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
	m_wrapobj = new osk::value::Object(
		space, ctx, si, ep, std::move(properties), m_object_class, this, &Object::WrapSetStatic);
	return m_wrapobj;
}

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
