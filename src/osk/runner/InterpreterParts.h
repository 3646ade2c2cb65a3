// What the interpreter's source files share.
#pragma once

#include <functional>
#include <string>

#include "osk/Val.h"
#include "osk/program/Operator.h"

namespace osk::context {
class ChildContext;
}

namespace osk::runner {

// Forks need no callback; one shared empty function avoids building one per
// block.
inline const std::function<void(context::ChildContext*)> NO_CALLBACK = [](context::ChildContext*) {};

inline std::string Text(const Val& value) {
	return value.ToString();
}

// Signed wrap-around without undefined behaviour.
inline int64_t Wrap(uint64_t value) {
	return static_cast<int64_t>(value);
}

// The operator a compound assignment applies.
inline int32_t PlainOperator(int32_t compound) {
	switch (compound) {
		case program::Operator::OT_DEC_BY:
			return program::Operator::OT_SUB;
		case program::Operator::OT_MULT_BY:
			return program::Operator::OT_MULT;
		case program::Operator::OT_DIV_BY:
			return program::Operator::OT_DIV;
		case program::Operator::OT_MOD_BY:
			return program::Operator::OT_MOD;
		default:
			return program::Operator::OT_ADD;
	}
}

// Keys whose reference an object may give from its context instead.
inline bool IsContextKey(const std::string& key) {
	return key == "this" || key == "parent";
}

// Whether a value needs no dereferencing: no reference, no bound variable.
inline bool IsPlain(const Val& value) {
	return !value.IsObject() || value.GetObject()->type <= Value::T_CALLABLE;
}

// Whether two leaves' values read in place are what the general steps would
// read: declared, and needing no dereferencing.
inline bool BothHeld(const Val& a, const Val& b) {
	return !a.IsNothing() && !b.IsNothing() && IsPlain(a) && IsPlain(b);
}

}  // namespace osk::runner
