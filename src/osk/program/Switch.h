/*
 * Tree node for a switch; a walk takes the condition first, then each case's condition and block
 * in vector order.
 */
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

	void DumpTo(std::string& out, size_t depth) const override;

	const SimpleCondition* const condition;
	// The vector is copied but the cases are not, so no two switches may share one.
	const std::vector<const Case*> cases;
};

}  // namespace osk::program
