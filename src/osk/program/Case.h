#pragma once

#include "osk/program/Conditional.h"

namespace osk::program {

class Scope;
class SimpleCondition;

// One case of a switch; a null condition marks the default case.
class Case : public Conditional {
public:
	Case(const si_t& si, const SimpleCondition* condition, const Scope* body)
		: Conditional(si, CT_CASE)
		, condition(condition)
		, body(body) {}
	~Case() override;

	void DumpTo(std::string& out, size_t depth) const override;

	const SimpleCondition* const condition;
	const Scope* const body;
};

}  // namespace osk::program
