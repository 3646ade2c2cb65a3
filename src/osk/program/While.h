/*
 * Tree node for a while loop, whose condition is walked before its body.
 */
#pragma once

#include "osk/program/Conditional.h"

namespace osk::program {

class Scope;
class SimpleCondition;

// "while (condition) { body }".
class While : public Conditional {
public:
	While(const si_t& si, const SimpleCondition* condition, const Scope* body)
		: Conditional(si, CT_WHILE)
		, condition(condition)
		, body(body) {}
	// Deletes both the condition and the body, so neither may belong to another node.
	~While() override;

	void DumpTo(std::string& out, size_t depth) const override;

	const SimpleCondition* const condition;
	const Scope* const body;
};

}  // namespace osk::program
