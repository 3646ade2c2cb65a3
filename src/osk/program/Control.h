#pragma once

#include "osk/program/Element.h"

namespace osk::program {

// Base of what a scope holds: a statement or a conditional construct.
class Control : public Element {
public:
	enum control_type_t : int32_t {
		CT_STATEMENT = 0,
		CT_CONDITIONAL = 1,
	};

	Control(const si_t& si, control_type_t control_type)
		: Element(si, ET_CONTROL)
		, control_type(control_type) {}

	const control_type_t control_type;
};

}  // namespace osk::program
