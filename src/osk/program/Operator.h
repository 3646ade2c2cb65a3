/*
 * Defines the operator node and the table of its printed texts. The type's number is the index
 * into that table, so the enum, the count and the table have to change together.
 */
#pragma once

#include <array>
#include <string_view>

#include "osk/program/Element.h"

namespace osk::program {

class Operator : public Element {
public:
	// Values run from 0 without gaps. Resolver.cpp also tests them by range (OT_RETURN to
	// OT_ASSIGN, OT_INC to OT_MOD_BY, OT_APPEND to OT_ERASE), so a new type placed inside one of
	// these counts as a write or a jump there.
	enum operator_type_t : int32_t {
		OT_NOTHING = 0,
		OT_RETURN = 1,
		OT_BREAK = 2,
		OT_CONTINUE = 3,
		OT_THROW = 4,
		OT_ASSIGN = 5,
		OT_NOT = 6,
		OT_EQ = 7,
		OT_NE = 8,
		OT_LT = 9,
		OT_LTE = 10,
		OT_GT = 11,
		OT_GTE = 12,
		OT_AND = 13,
		OT_OR = 14,
		OT_ADD = 15,
		OT_SUB = 16,
		OT_MULT = 17,
		OT_DIV = 18,
		OT_MOD = 19,
		OT_INC = 20,
		OT_DEC = 21,
		OT_INC_BY = 22,
		OT_DEC_BY = 23,
		OT_MULT_BY = 24,
		OT_DIV_BY = 25,
		OT_MOD_BY = 26,
		OT_CHILD = 27,
		OT_AT = 28,
		OT_APPEND = 29,
		OT_POP = 30,
		OT_ERASE = 31,
		OT_RANGE = 32,
		OT_TERNARY = 33,
		OT_TERNARY_ELSE = 34,
	};
	// One more than the last type, 34 + 1. With too small a count, ToString would refuse the last
	// types.
	static constexpr size_t OPERATOR_TYPE_COUNT = 35;

	Operator(const si_t& si, operator_type_t op)
		: Element(si, ET_OPERATOR)
		, op(op) {}

	std::string ToString() const override;
	void DumpTo(std::string& out, size_t depth) const override;

	const operator_type_t op;
};

// The printed text of each operator type, indexed by the type. Subscripts and
// ranges both print as their opening bracket.
inline constexpr std::array<std::string_view, Operator::OPERATOR_TYPE_COUNT> OPERATOR_NAMES = {
	"",   "return", "break", "continue", "throw", "=",  "!",  "==", "!=", "<",  "<=", ">",
	">=", "&&",     "||",    "+",        "-",     "*",  "/",  "%",  "++", "--", "+=", "-=",
	"*=", "/=",     "%=",    ".",        "[",     ":+", ":~", ":-", "[",  "?",  ":",
};

}  // namespace osk::program
