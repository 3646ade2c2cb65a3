#pragma once

#include <vector>

#include "osk/program/Operand.h"

namespace osk::program {

class Scope;
class Variable;

// A function literal: its parameters and its body.
class Function : public Operand {
public:
	Function(const si_t& si, const std::vector<const Variable*>& parameters, const Scope* body)
		: Operand(si, OPERAND_FUNCTION)
		, parameters(parameters)
		, body(body) {}
	~Function() override;

	std::string ToString() const override;
	void DumpTo(std::string& out, size_t depth) const override;

	const std::vector<const Variable*> parameters;
	const Scope* const body;
};

}  // namespace osk::program
