#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "osk/program/Names.h"
#include "osk/program/Operand.h"

namespace osk::program {

class Control;

// A block: the statements and conditionals it holds, in source order.
class Scope : public Operand {
public:
	Scope(const si_t& si, const std::vector<const Control*>& body)
		: Operand(si, OPERAND_SCOPE)
		, body(body) {}
	~Scope() override;

	std::string ToString() const override;
	void DumpTo(std::string& out, size_t depth) const override;

	const std::vector<const Control*> body;

	// The runner's note of whether the block needs a scope of its own
	// (-1 until it has looked).
	mutable std::atomic<int8_t> needs_context{ -1 };
	// What the block declares, when it declares or makes something that
	// keeps its scope; set by the Resolver.
	mutable std::unique_ptr<Names> names;
	// The runner's form of the block's elements (see Operand::compiled, which
	// is the block's as an operand).
	mutable std::unique_ptr<Compiled> compiled_body;
};

}  // namespace osk::program
