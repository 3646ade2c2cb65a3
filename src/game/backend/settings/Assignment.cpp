/*
 * Turns refused property assignments into script exceptions, so that the settings classes share
 * one wording and one choice of error class. Setters check the type first, then look the value up,
 * and end in one of the two refusals if nothing fits.
 */
#include "game/backend/settings/Assignment.h"

#include "osk/ErrorClass.h"
#include "osk/Exception.h"

namespace game {
namespace backend {
namespace settings {

void RefuseProperty(osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	throw osk::Exception(osk::EC_INVALID_ASSIGNMENT, "Property does not exist", ctx, si, ep);
}

void ExpectAssignedType(
	const osk::Value* value, osk::Value::type_t expected, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep) {
	// A removal may come without a value.
	const osk::Value::type_t type = value ? value->type : osk::Value::T_UNDEFINED;
	// Callers cast the value right after this check, so it must also stop null, which counts as
	// undefined here.
	if (type != expected) {
		throw osk::Exception(
			osk::EC_INVALID_ASSIGNMENT,
			"Invalid assignment value type, expected: " + osk::Value::GetTypeStringStatic(expected) +
				", got: " + osk::Value::GetTypeStringStatic(type),
			ctx, si, ep);
	}
}

void RefuseUnknownValue(
	const std::string& text, const std::string& supported_values, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep) {
	// No blank follows the colon because the list of values brings its own leading one.
	throw osk::Exception(
		osk::EC_UNNAMED_1, "Unknown value '" + text + "', supported values:" + supported_values, ctx, si, ep);
}

}  // namespace settings
}  // namespace backend
}  // namespace game
