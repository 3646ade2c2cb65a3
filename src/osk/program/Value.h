#pragma once

#include "osk/program/Operand.h"

namespace osk {
class Value;
}

namespace osk::program {

// A literal or predefined constant. The value belongs to the garbage-collected
// space and is shared by every node of the same literal; the tree never frees
// it. A null value is the missing operand of a bare "return".
class Value : public Operand {
public:
	Value(const si_t& si, const osk::Value* value)
		: Operand(si, OPERAND_VALUE)
		, value(value) {}

	std::string ToString() const override;
	void DumpTo(std::string& out, size_t depth) const override;

	const osk::Value* const value;
};

}  // namespace osk::program
