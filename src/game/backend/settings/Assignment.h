#pragma once

#include <string>

#include "osk/Types.h"
#include "osk/Value.h"

namespace osk {
class ExecutionPointer;
namespace context {
class Context;
}
}  // namespace osk

namespace game {
namespace backend {
namespace settings {

// The refusals that the settings' property setters share.

// "Property does not exist".
[[noreturn]] void RefuseProperty(osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);
// Refuses any value whose type code is not the expected one; nothing is
// converted.
void ExpectAssignedType(
	const osk::Value* value, osk::Value::type_t expected, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep);
// "Unknown value '<text>', supported values: a b c", with the empty error
// class.
[[noreturn]] void RefuseUnknownValue(
	const std::string& text, const std::string& supported_values, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep);

}  // namespace settings
}  // namespace backend
}  // namespace game
