#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "osk/program/Names.h"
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

	// Set by the Resolver: the parameters' scope, and whether nothing in the
	// body keeps the call's scope (no function or object literal, no try), so
	// that a call needs no context of its own but a frame of this many slots.
	mutable std::unique_ptr<Names> parameter_names;
	mutable bool in_frame = false;
	mutable uint32_t frame_size = 0;
	// Set by the Resolver: whether every value a call can give is undefined
	// or an object or array literal that a return of the body makes then
	// (every return has one or none, no try takes an error's value).
	mutable bool gives_made = false;
};

}  // namespace osk::program
