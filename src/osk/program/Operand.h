#pragma once

#include <memory>

#include "osk/program/Compiled.h"
#include "osk/program/Element.h"

namespace osk::program {

// Base of every node that yields a value when evaluated.
class Operand : public Element {
public:
	enum operand_type_t : int32_t {
		OPERAND_NOTHING = 0,
		OPERAND_VALUE = 1,
		OPERAND_VARIABLE = 2,
		OPERAND_ARRAY = 3,
		OPERAND_OBJECT = 4,
		OPERAND_SCOPE = 5,
		OPERAND_EXPRESSION = 6,
		OPERAND_FUNCTION = 7,
		OPERAND_CALL = 8,
		OPERAND_LOOP_CONTROL = 9,
	};

	Operand(const si_t& si, operand_type_t operand_type)
		: Element(si, ET_OPERAND)
		, operand_type(operand_type) {}

	const operand_type_t operand_type;
	// The runner's form of the node, made before its program first runs.
	mutable std::unique_ptr<Compiled> compiled;
};

}  // namespace osk::program
