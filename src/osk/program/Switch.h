#pragma once

#include <vector>

#include "osk/program/Conditional.h"

namespace osk::program {

class Case;
class SimpleCondition;

// "switch (condition) { cases }"; owns its cases.
class Switch : public Conditional {
public:
	Switch(const si_t& si, const SimpleCondition* condition, const std::vector<const Case*>& cases)
		: Conditional(si, CT_SWITCH)
		, condition(condition)
		, cases(cases) {}
	~Switch() override;

	std::string Dump(size_t depth = 0) const override;

	const SimpleCondition* const condition;
	const std::vector<const Case*> cases;
};

}  // namespace osk::program
