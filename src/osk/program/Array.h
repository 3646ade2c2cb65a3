/*
 * Represents an array literal in the program tree. The constructor copies the vector but not the
 * expressions, so no other owner may delete them.
 */
#pragma once

#include <vector>

#include "osk/program/Operand.h"

namespace osk::program {

class Expression;

// An array literal; owns its element expressions.
class Array : public Operand {
public:
	Array(const si_t& si, const std::vector<const Expression*>& elements)
		: Operand(si, OPERAND_ARRAY)
		, elements(elements) {}
	~Array() override;

	std::string ToString() const override;
	void DumpTo(std::string& out, size_t depth) const override;

	const std::vector<const Expression*> elements;
};

}  // namespace osk::program
