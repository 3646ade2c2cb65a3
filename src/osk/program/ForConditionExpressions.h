#pragma once

#include "osk/program/ForCondition.h"

namespace osk::program {

class Expression;

// "for (init; check; iterate)". The text forms print the step before the
// check.
class ForConditionExpressions : public ForCondition {
public:
	ForConditionExpressions(
		const si_t& si, const Expression* init, const Expression* check, const Expression* iterate)
		: ForCondition(si, FCT_EXPRESSIONS)
		, init(init)
		, check(check)
		, iterate(iterate) {}
	~ForConditionExpressions() override;

	std::string ToString() const override;
	void DumpTo(std::string& out, size_t depth) const override;

	const Expression* const init;
	const Expression* const check;
	const Expression* const iterate;
};

}  // namespace osk::program
