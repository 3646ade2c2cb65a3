#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "osk/GCWrappable.h"
#include "osk/Value.h"
#include "ui/ClassModifier.h"

namespace osk {
namespace value {
class Object;
}
}  // namespace osk

namespace ui {

class UI;

namespace dom {

class ClassLink;
class Container;

// The base of every element that scripts can see. Each element class
// registers its typed properties in its constructor; an element keeps four
// layers of values for them: its own (given at construction or assigned by
// scripts), those pushed by its style classes, the defaults, and the current
// values that scripts read. Setters run only once the initial properties have
// been applied, and then for every change of a current value.
class Object : public osk::GCWrappable {
	TORVIN_CLASS(osk::GCWrappable, "DOM")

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

	const std::string& GetObjectClass() const { return m_object_class; }
	uint64_t GetNumericId() const { return m_numeric_id; }
	const std::string& GetId() const { return m_id; }
	Container* GetParent() const { return m_parent; }
	UI* GetUI() const { return m_ui; }
	bool IsVisible() const { return m_is_visible; }
	bool IsInitialised() const { return m_is_initialised; }
	bool IsDestroyed() const { return m_is_destroyed; }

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

	// A value the element changed by itself: the current value and the script
	// object follow, no setter runs.
	void UpdateProperty(const std::string& name, osk::Value* value);

	void StorePropertyValue(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, layer_t layer,
		const std::string& name, osk::Value* value);
	void RemovePropertyValue(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, layer_t layer,
		const std::string& name);

	// The style class of that name, or null.
	virtual ClassLink* FindClass(const std::string& name) const;

	// Throws the error of a value the property's type refuses.
	void CheckType(
		osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, const std::string& name,
		const property_t& property, const osk::Value* value) const;

	// Set once the element is taken apart; assignments and state changes are
	// ignored from then on.
	bool m_is_destroyed = false;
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
	typedef std::function<osk::Value*(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::vector<osk::Value*>& arguments)>
		f_method_t;
	osk::Value* MakeMethod(gc::Space* space, osk::context::Context* ctx, f_method_t f);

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
};

}  // namespace dom
}  // namespace ui
