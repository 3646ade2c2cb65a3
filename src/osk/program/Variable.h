#pragma once

#include <cstddef>
#include <string>

#include "osk/NameHash.h"
#include "osk/program/Operand.h"

namespace osk::program {

// A name as written in the script, with how an assignment to it declares it.
class Variable : public Operand {
public:
	// Bit flags: bit 0 creates a variable ("let"), bit 1 a constant ("const");
	// with neither an existing variable is updated.
	enum variable_hints_t : uint8_t {
		VH_NONE = 0,
		VH_CREATE_VAR = 1,
		VH_CREATE_CONST = 2,
	};

	Variable(const si_t& si, const std::string& name, variable_hints_t hints = VH_NONE)
		: Operand(si, OPERAND_VARIABLE)
		, name(name)
		, hash(NameHash(name))
		, hints(hints) {}

	std::string ToString() const override;
	void DumpTo(std::string& out, size_t depth) const override;

	const std::string name;
	const size_t hash;  // NameHash(name)
	const variable_hints_t hints;
};

}  // namespace osk::program
