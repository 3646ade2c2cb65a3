#pragma once

#include "osk/program/Condition.h"

namespace osk::program {

// Base of the two kinds of for-loop header.
class ForCondition : public Condition {
public:
	enum for_condition_type_t : int32_t {
		FCT_IN_OF = 1,
		FCT_EXPRESSIONS = 2,
	};

	ForCondition(const si_t& si, for_condition_type_t for_condition_type)
		: Condition(si)
		, for_condition_type(for_condition_type) {}

	std::string ToString() const override = 0;

	const for_condition_type_t for_condition_type;
};

}  // namespace osk::program
