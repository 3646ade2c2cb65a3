/*
 * Represents a call in the program tree. The node takes over the callable and the arguments: the
 * vector is copied, the expressions are not, and the destructor deletes them.
 */
#pragma once

#include <vector>

#include "osk/program/Operand.h"

namespace osk::program {

class Expression;

// A call of whatever the callable expression yields.
class Call : public Operand {
public:
	Call(const si_t& si, const Expression* callable, const std::vector<const Expression*>& arguments)
		: Operand(si, OPERAND_CALL)
		, callable(callable)
		, arguments(arguments) {}
	~Call() override;

	std::string ToString() const override;
	void DumpTo(std::string& out, size_t depth) const override;

	const Expression* const callable;
	const std::vector<const Expression*> arguments;
};

}  // namespace osk::program
