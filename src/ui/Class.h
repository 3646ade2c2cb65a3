#pragma once

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "osk/GCWrappable.h"
#include "ui/ClassModifier.h"
#include "ui/dom/ClassLink.h"

namespace ui {

class UI;

// A named style class: values pushed to the elements that use it, each push
// tagged with the state level it comes from. A class may extend one parent
// and inherits from it live; a main class carries one sub-class per state
// ("_focus", "_hover", ...) that holds the values for that state. Main thread
// only, apart from the collector's walk.
class Class : public osk::GCWrappable, public dom::ClassLink {
	TORVIN_CLASS(gc::Object, "Class")

public:
	// The modifier names by code and back; a name here never reaches elements.
	static const std::map<std::string, class_modifier_t>& GetModifierCodes();
	static const std::string& GetModifierName(class_modifier_t modifier);
	static bool IsModifierName(const std::string& name);

	Class(gc::Space* space, const UI* ui, const std::string& name, bool with_modifiers);
	~Class() override;

	// A new script object on every call, kept in step with the class.
	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;
	virtual void WrapSet(
		const std::string& name, osk::Value* value, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep);
	static void WrapSetStatic(
		osk::Wrappable* cls, const std::string& name, osk::Value* value, gc::Space* space,
		osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);
	void GetReachableObjects(gc::Reachable& reachable) override;

	const std::string& GetName() const { return m_name; }
	const properties_t& GetProperties() const override { return m_in_force; }
	const properties_t& GetOwnProperties() const { return m_own; }
	value_t GetProperty(const std::string& name, const class_modifiers_t& modifiers) const override;
	// Null for a code without a sub-class.
	Class* GetSubClass(class_modifier_t modifier) const;
	Class* GetParent() const { return m_parent; }

	void AddObject(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		dom::Object* object, const class_modifiers_t& modifiers) override;
	void RemoveObject(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		dom::Object* object) override;
	void AddObjectModifier(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		dom::Object* object, class_modifier_t modifier) override;
	void RemoveObjectModifier(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		dom::Object* object, class_modifier_t modifier) override;

	// Each entry becomes an own value, then takes effect, in key order.
	void SetProperties(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const properties_t& properties);
	void Extend(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& name);
	void SetProperty(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& name, osk::Value* value);
	void RemoveProperty(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& name);
	// Only own values are unset; an inherited value comes back from the parent.
	void UnsetProperties(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::vector<std::string>& names);

private:
	void AddChildClass(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, Class* child);
	void RemoveChildClass(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, Class* child);
	void ApplyProperties(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		dom::Object* object, class_modifier_t level);
	// The sub-class's value in force, null when it has none or it is Undefined.
	osk::Value* GetDefinedValue(class_modifier_t modifier, const std::string& name) const;
	void AssignInScriptObjects(const std::string& name, osk::Value* value);

	const UI* const m_ui;
	const std::string m_name;
	const bool m_with_modifiers;
	properties_t m_own;
	properties_t m_in_force;
	std::unordered_map<dom::Object*, class_modifiers_t> m_subscribers;
	Class* m_parent = nullptr;
	std::unordered_set<Class*> m_children;
	std::unordered_map<class_modifier_t, Class*> m_sub_classes;
};

}  // namespace ui
