#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "osk/NameHash.h"
#include "osk/program/Operand.h"

namespace osk::program {

class Names;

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

	// Set once by the Resolver, before the tree runs. The scope that declares
	// the name nearest around it (for a declaration, the scope it declares
	// in) and the slot there; null when no scope of the program declares it.
	mutable const Names* scope = nullptr;
	mutable uint32_t slot = 0;
	// In a function that nothing captures, the scopes further out in it that
	// declare the name too, nearest first.
	mutable std::vector<std::pair<const Names*, uint32_t>> outer;

	// The runner's note of where it last found a name no scope of the
	// program declares (a builtin, a global): the context and the slot, each
	// checked again before use.
	mutable std::atomic<const void*> found_in{ nullptr };
	mutable std::atomic<uint32_t> found_at{ 0 };
};

}  // namespace osk::program
