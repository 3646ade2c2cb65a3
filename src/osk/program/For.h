#pragma once

#include "osk/program/Conditional.h"

namespace osk::program {

class Scope;
class ForCondition;

// "for (header) { body }", with either kind of header.
class For : public Conditional {
public:
	For(const si_t& si, const ForCondition* condition, const Scope* body)
		: Conditional(si, CT_FOR)
		, condition(condition)
		, body(body) {}
	~For() override;

	void DumpTo(std::string& out, size_t depth) const override;

	const ForCondition* const condition;
	const Scope* const body;
};

}  // namespace osk::program
