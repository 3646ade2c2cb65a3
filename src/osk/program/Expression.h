#pragma once

#include "osk/program/Operand.h"

namespace osk::program {

class Operator;

// An operator with the operands its link rule allows, or a bare left operand
// without operator where the tree needs an expression.
class Expression : public Operand {
public:
	Expression(const si_t& si, const Operand* a, const Operator* op = nullptr, const Operand* b = nullptr)
		: Operand(si, OPERAND_EXPRESSION)
		, a(a)
		, op(op)
		, b(b) {}
	~Expression() override;

	std::string ToString() const override;
	void DumpTo(std::string& out, size_t depth) const override;

	const Operand* const a;
	const Operator* const op;
	const Operand* const b;
};

}  // namespace osk::program
