/*
 * Registers the builtins that tell a script what a value is, whether it is empty or defined and
 * how large it is, and that copy containers. Each executor checks the argument count, looks
 * through a reference with Arg, and then answers with a new value or raises a script error at the
 * caller's position. Two builtins also carry a quick form that works on Val and returns false to
 * leave the call to the executor.
 */
#include "osk/builtins/Common.h"

#include "osk/Exception.h"
#include "osk/ValueError.h"
#include "osk/callable/Native.h"
#include "osk/context/Context.h"
#include "osk/value/Array.h"
#include "osk/value/Bool.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"

namespace osk::builtins {

namespace {

// A null entry gets the same name as a real Undefined, so callers need no null check of their own.
const std::string& TypeName(const Value* value) {
	return value ? value->GetTypeString() : Value::GetTypeStringStatic(Value::T_UNDEFINED);
}

[[noreturn]] void FailSize(
	const Value* value, context::Context* ctx, const si_t& si, ExecutionPointer& ep) {
	// Null has no type text or printed form to ask for, so its message is fixed.
	if (!value) {
		throw Exception(EC_OPERATION_NOT_SUPPORTED, "Could not get size of Undefined", ctx, si, ep);
	}
	throw Exception(
		EC_OPERATION_NOT_SUPPORTED, "Could not get size of " + value->GetTypeString() + ": " + value->ToString(), ctx,
		si, ep);
}

// Reads the first entry without a bounds check, so ExpectArgs must run first. A null entry stays
// null, and callers must test for it.
Value* Arg(const std::vector<Value*>& arguments) {
	return arguments[0] ? arguments[0]->Deref() : nullptr;
}

}  // namespace

void Common::AddToContext(gc::Space* space, context::Context* ctx, ExecutionPointer& ep) {
	ctx->CreateBuiltin(
		"typeof",
		new callable::Native(
			space, ctx,
			[](gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep,
			   const std::vector<Value*>& arguments) -> Value* {
				ExpectArgs(arguments, 1, ctx, si, ep);
				return new value::String(space, TypeName(Arg(arguments)));
			}),
		ep);

	ctx->CreateBuiltin(
		"classof",
		new callable::Native(
			space, ctx,
			[](gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep,
			   const std::vector<Value*>& arguments) -> Value* {
				ExpectArgs(arguments, 1, ctx, si, ep);
				const Value* value = Arg(arguments);
				// Other types give Undefined instead of an error, so a script may probe a value of
				// unknown type.
				if (value && value->type == Value::T_OBJECT) {
					return new value::String(space, static_cast<const value::Object*>(value)->GetObjectClass());
				}
				return new value::Undefined(space);
			}),
		ep);

	ctx->CreateBuiltin(
		"sizeof",
		new callable::Native(
			space, ctx,
			[](gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep,
			   const std::vector<Value*>& arguments) -> Value* {
				ExpectArgs(arguments, 1, ctx, si, ep);
				const Value* value = Arg(arguments);
				// Only arrays have a size here: a string raises the error, although is_empty
				// accepts one.
				if (!value || value->type != Value::T_ARRAY) {
					FailSize(value, ctx, si, ep);
				}
				return new value::Int(
					space, static_cast<int64_t>(static_cast<const value::Array*>(value)->elements.size()));
			},
			[](gc::Space*, const Val* arguments, size_t count, Val& result) {
				// A wrong count or type is declined, not reported: the executor raises the error
				// with its position.
				if (count != 1 || arguments[0].Type() != Value::T_ARRAY) {
					return false;
				}
				result = Val::Int(static_cast<int64_t>(static_cast<const value::Array*>(arguments[0].GetObject())->Size()));
				return true;
			}),
		ep);

	ctx->CreateBuiltin(
		"is_defined",
		new callable::Native(
			space, ctx,
			[](gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep,
			   const std::vector<Value*>& arguments) -> Value* {
				ExpectArgs(arguments, 1, ctx, si, ep);
				const Value* value = Arg(arguments);
				// Only a null entry and Undefined give false, so a Null value counts as defined.
				return new value::Bool(space, value && value->type != Value::T_UNDEFINED);
			},
			[](gc::Space*, const Val* arguments, size_t count, Val& result) {
				if (count != 1) {
					return false;
				}
				result = Val::Bool(arguments[0].Type() != Value::T_UNDEFINED);
				return true;
			}),
		ep);

	ctx->CreateBuiltin(
		"is_empty",
		new callable::Native(
			space, ctx,
			[](gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep,
			   const std::vector<Value*>& arguments) -> Value* {
				ExpectArgs(arguments, 1, ctx, si, ep);
				const Value* value = Arg(arguments);
				// Answered before the switch, which needs an object to read the type from.
				if (!value) {
					return new value::Bool(space, true);
				}
				switch (value->type) {
					case Value::T_ARRAY:
						return new value::Bool(space, static_cast<const value::Array*>(value)->elements.empty());
					case Value::T_OBJECT:
						return new value::Bool(space, static_cast<const value::Object*>(value)->GetProperties().empty());
					case Value::T_STRING:
						return new value::Bool(space, static_cast<const value::String*>(value)->Size() == 0);
					// A number is never empty: an Int 0 raises the error instead of giving true.
					// FailSize does not return, so nothing needs to follow the switch.
					default:
						FailSize(value, ctx, si, ep);
				}
			}),
		ep);

	ctx->CreateBuiltin(
		"clone",
		new callable::Native(
			space, ctx,
			[](gc::Space*, context::Context* ctx, const si_t& si, ExecutionPointer& ep,
			   const std::vector<Value*>& arguments) -> Value* {
				ExpectArgs(arguments, 1, ctx, si, ep);
				const Value* value = Arg(arguments);
				if (!value || (value->type != Value::T_ARRAY && value->type != Value::T_OBJECT)) {
					throw Exception(
						EC_OPERATION_NOT_SUPPORTED, "Cloning of type " + TypeName(value) + " is not supported", ctx,
						si, ep);
				}
				// Clone is given no context or position, so its ValueError is rethrown as a script
				// error carrying those of this call.
				try {
					return value->Clone();
				} catch (const ValueError& e) {
					// A value that contains itself: the copy has no end.
					throw Exception(e.error_class, e.reason, ctx, si, ep);
				}
			}),
		ep);

	// Registered as a plain value, not a callable, so scripts read it without calling it.
	ctx->CreateBuiltin("undefined", new value::Undefined(space), ep);
}

}  // namespace osk::builtins
