#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "osk/Value.h"

namespace osk {

class ExecutionPointer;
struct si_t;
namespace context {
class Context;
}
namespace value {
class Object;
}

// A group of native names that every new global context gets. Deleted, if at
// all, through its own type.
class Bindings {
public:
	virtual void AddToContext(gc::Space* space, context::Context* ctx, ExecutionPointer& ep) = 0;

protected:
	~Bindings() = default;
};

// The argument checks every native function makes first. Each refusal is an
// "OSKInvalidCall" script error at the native's call; argument indices count
// from 0. The type checks look through references, and the index must be
// below the count (the count check comes first).
namespace arguments {
[[noreturn]] void FailCount(
	const std::string& expected, size_t count, context::Context* ctx, const si_t& si, ExecutionPointer& ep);
[[noreturn]] void FailType(
	size_t index, Value::type_t type, const Value* found, context::Context* ctx, const si_t& si, ExecutionPointer& ep);
}  // namespace arguments

// "Expected <n> arguments, found <count>"
inline void ExpectArgs(
	const std::vector<Value*>& args, size_t n, context::Context* ctx, const si_t& si, ExecutionPointer& ep) {
	if (args.size() != n) {
		arguments::FailCount(std::to_string(n), args.size(), ctx, si, ep);
	}
}

// "Expected <a> to <b> arguments, found <count>"
inline void ExpectArgsRange(
	const std::vector<Value*>& args, size_t a, size_t b, context::Context* ctx, const si_t& si,
	ExecutionPointer& ep) {
	if (args.size() < a || args.size() > b) {
		arguments::FailCount(std::to_string(a) + " to " + std::to_string(b), args.size(), ctx, si, ep);
	}
}

// "Expected at most <n> arguments, found <count>"
inline void ExpectArgsMax(
	const std::vector<Value*>& args, size_t n, context::Context* ctx, const si_t& si, ExecutionPointer& ep) {
	if (args.size() > n) {
		arguments::FailCount("at most " + std::to_string(n), args.size(), ctx, si, ep);
	}
}

// "Argument <i> is expected to be <T>, found: <type>"; returns the argument
// dereferenced.
inline Value* ExpectArgType(
	const std::vector<Value*>& args, size_t index, Value::type_t type, context::Context* ctx, const si_t& si,
	ExecutionPointer& ep) {
	// An empty entry (a native caller's) is refused as an Undefined.
	Value* value = args.at(index);
	value = value ? value->Deref() : nullptr;
	if (!value || value->type != type) {
		arguments::FailType(index, type, value, ctx, si, ep);
	}
	return value;
}

// "Argument <i> is expected to be Object, found: <type>", or "Argument <i> is
// expected to be object of class <C>, found class: <class>"; returns the
// object.
value::Object* ExpectArgObjectClass(
	const std::vector<Value*>& args, size_t index, const std::string& object_class, context::Context* ctx,
	const si_t& si, ExecutionPointer& ep);

}  // namespace osk
