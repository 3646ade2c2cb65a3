/*
 * Gives each conditional keyword its text and tells which ones take a condition.
 */
#include "osk/parser/Conditional.h"

#include <stdexcept>

namespace osk::parser {

// Static because the constructor calls it while the object's fields are still being initialized.
bool Parser::Conditional::HasCondition(conditional_type_t conditional_type) {
	switch (conditional_type) {
		case CT_IF:
		case CT_WHILE:
		case CT_FOR:
		case CT_SWITCH:
		case CT_CASE: return true;
		default: return false;
	}
}

std::string Parser::Conditional::ToString() const {
	switch (conditional_type) {
		case CT_IF: return "if";
		case CT_ELSE: return "else";
		case CT_WHILE: return "while";
		case CT_FOR: return "for";
		case CT_TRY: return "try";
		case CT_CATCH: return "catch";
		case CT_SWITCH: return "switch";
		case CT_CASE: return "case";
		// Not the script's spelling, which is "default" in CONDITIONAL_KEYWORDS, so this text
		// cannot be looked up there.
		case CT_DEFAULT: return "defaultcase";
	}
	throw std::runtime_error("unexpected conditional type: " + std::to_string(conditional_type));
}

std::string Parser::Conditional::Dump() const {
	return si.ToString() + "conditional{" + ToString() + "}";
}

}  // namespace osk::parser
