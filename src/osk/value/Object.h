#pragma once

#include <functional>
#include <map>
#include <string>

#include "osk/ExecutionPointer.h"
#include "osk/Types.h"
#include "osk/Value.h"

namespace osk {

class Wrappable;
namespace context {
class Context;
class ChildContext;
}  // namespace context

namespace value {

// A script object: properties ordered by key bytes, an object class name (empty
// for literals), and optionally the native object it stands for. It has its
// own child context, in which "this" is the object.
class Object : public Value {
public:
	typedef std::map<std::string, Value*> properties_t;
	typedef std::function<void(
		Wrappable* wrapobj, const std::string& key, Value* value, gc::Space* space, context::Context* ctx,
		const si_t& si, ExecutionPointer& ep)>
		wrapsetter_t;

	Object(
		gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, properties_t properties,
		std::string object_class = "", Wrappable* wrapobj = nullptr, wrapsetter_t wrapsetter = nullptr);

	// The property, or a new Undefined when there is none.
	Value* Get(const std::string& key) const;
	context::ChildContext* GetContext() const { return context; }

	void GetReachableObjects(gc::Reachable& reachable) override;

	properties_t* const value;  // the property map, for readers that walk it
	const std::string object_class;
	Wrappable* wrapobj;
	wrapsetter_t wrapsetter;
	context::ChildContext* context = nullptr;
	const si_t si;
	const ExecutionPointer ep;  // the stack at construction
	properties_t properties;
};

}  // namespace value
}  // namespace osk
