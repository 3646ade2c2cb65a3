#pragma once

#include "osk/program/Operand.h"

namespace osk::program {

// An operand that stands for nothing; the parser never makes one.
class Nothing : public Operand {
public:
	explicit Nothing(const si_t& si)
		: Operand(si, OPERAND_NOTHING) {}

	void DumpTo(std::string& out, size_t depth) const override;
};

}  // namespace osk::program
