#pragma once

#include "osk/program/Element.h"

namespace osk::program {

// Base of what stands in the parentheses of a conditional construct.
class Condition : public Element {
public:
	explicit Condition(const si_t& si)
		: Element(si, ET_CONDITION) {}
};

}  // namespace osk::program
