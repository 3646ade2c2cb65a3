#pragma once

#include "osk/program/Condition.h"

namespace osk::program {

class Expression;

// A parenthesised condition, a switch value or a case value.
class SimpleCondition : public Condition {
public:
	SimpleCondition(const si_t& si, const Expression* expression)
		: Condition(si)
		, expression(expression) {}
	~SimpleCondition() override;

	std::string ToString() const override;
	void DumpTo(std::string& out, size_t depth) const override;

	const Expression* const expression;
};

}  // namespace osk::program
