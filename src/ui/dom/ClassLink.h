#pragma once

#include <map>
#include <string>

#include "ui/ClassModifier.h"

namespace gc {
class Space;
}
namespace osk {
class ExecutionPointer;
class Value;
struct si_t;
namespace context {
class Context;
}
}  // namespace osk

namespace ui {
namespace dom {

class Object;

// A style class as an element sees it: the values it holds in force, the
// value it gives for a set of states, and the calls by which an element takes
// it, drops it or changes its states. The class pushes its values back
// through Object::SetPropertyFromClass and Object::UnsetPropertyFromClass.
class ClassLink {
public:
	typedef std::map<std::string, osk::Value*> properties_t;
	struct value_t {
		osk::Value* value = nullptr;  // null when the class gives none
		class_modifier_t modifier = CM_NONE;  // the level it comes from
	};

	// The values in force at the class's own level.
	virtual const properties_t& GetProperties() const = 0;
	// The value for the first of the states (lowest level first) that defines
	// the name, else the own-level value.
	virtual value_t GetProperty(const std::string& name, const class_modifiers_t& modifiers) const = 0;

	virtual void AddObject(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, Object* object,
		const class_modifiers_t& modifiers) = 0;
	virtual void RemoveObject(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		Object* object) = 0;
	virtual void AddObjectModifier(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, Object* object,
		class_modifier_t modifier) = 0;
	virtual void RemoveObjectModifier(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, Object* object,
		class_modifier_t modifier) = 0;

protected:
	~ClassLink() = default;
};

}  // namespace dom
}  // namespace ui
