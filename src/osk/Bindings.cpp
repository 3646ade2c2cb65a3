/*
 * Throws the errors for the inline argument checks, which call in here only once a check has
 * failed, and adds the check of an object's class. That one runs the type check first, so a wrong
 * type is reported before a wrong class.
 */
#include "osk/Bindings.h"

#include "osk/Exception.h"
#include "osk/value/Object.h"

namespace osk {

namespace arguments {

void FailCount(
	const std::string& expected, size_t count, context::Context* ctx, const si_t& si, ExecutionPointer& ep) {
	// "arguments" stays plural for every count.
	throw Exception(
		EC_INVALID_CALL, "Expected " + expected + " arguments, found " + std::to_string(count), ctx, si, ep);
}

void FailType(
	size_t index, Value::type_t type, const Value* found, context::Context* ctx, const si_t& si, ExecutionPointer& ep) {
	throw Exception(
		EC_INVALID_CALL,
		"Argument " + std::to_string(index) + " is expected to be " + Value::GetTypeStringStatic(type) +
			", found: " + (found ? found->GetTypeString() : Value::GetTypeStringStatic(Value::T_UNDEFINED)),
		ctx, si, ep);
}

}  // namespace arguments

value::Object* ExpectArgObjectClass(
	const std::vector<Value*>& args, size_t index, const std::string& object_class, context::Context* ctx,
	const si_t& si, ExecutionPointer& ep) {
	// The cast holds because ExpectArgType returns only a dereferenced value whose type is
	// T_OBJECT; for any other it has thrown by then.
	auto* object = static_cast<value::Object*>(ExpectArgType(args, index, Value::T_OBJECT, ctx, si, ep));
	if (object->GetObjectClass() != object_class) {
		throw Exception(
			EC_INVALID_CALL,
			"Argument " + std::to_string(index) + " is expected to be object of class " + object_class +
				", found class: " + object->GetObjectClass(),
			ctx, si, ep);
	}
	return object;
}

}  // namespace osk
