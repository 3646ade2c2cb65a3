#pragma once

#include "osk/program/Conditional.h"

namespace osk::program {

class Scope;
class SimpleCondition;

// "if"; its else branch is an If for "else if", an Else, or null.
class If : public Conditional {
public:
	If(const si_t& si, const SimpleCondition* condition, const Scope* body, const Conditional* els)
		: Conditional(si, CT_IF)
		, condition(condition)
		, body(body)
		, els(els) {}
	~If() override;

	void DumpTo(std::string& out, size_t depth) const override;

	const SimpleCondition* const condition;
	const Scope* const body;
	const Conditional* const els;
};

}  // namespace osk::program
