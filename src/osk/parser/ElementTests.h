/*
 * Answers yes-or-no questions about one source element, which must not be null. Each test compares
 * the type tag first and casts only when it fits, because static_cast checks nothing at run time.
 */
#pragma once

#include <string_view>

#include "osk/parser/Block.h"
#include "osk/parser/Conditional.h"
#include "osk/parser/Delimiter.h"
#include "osk/parser/Identifier.h"
#include "osk/parser/Operator.h"

// What the program builder asks of single source elements.
namespace osk::parser::element_tests {

// Keywords that are not conditionals are operators too, so this also matches a text such as
// "return" or "let".
inline bool IsOperator(const Parser::SourceElement* element, std::string_view text) {
	return element->type == Parser::SE_OPERATOR && static_cast<const Parser::Operator*>(element)->text == text;
}

// Numbers and string literals are identifiers of other types, so they fail here.
inline bool IsName(const Parser::SourceElement* element) {
	return element->type == Parser::SE_IDENTIFIER &&
		static_cast<const Parser::Identifier*>(element)->identifier_type == Parser::IT_NAME;
}

// A closing bracket of the same type gives false.
inline bool IsOpening(const Parser::SourceElement* element, Parser::block_type_t block_type) {
	if (element->type != Parser::SE_BLOCK) {
		return false;
	}
	const auto* block = static_cast<const Parser::Block*>(element);
	return block->block_side == Parser::BS_OPEN && block->block_type == block_type;
}

inline bool IsDelimiter(const Parser::SourceElement* element, Parser::delimiter_type_t delimiter_type) {
	return element->type == Parser::SE_DELIMITER &&
		static_cast<const Parser::Delimiter*>(element)->delimiter_type == delimiter_type;
}

inline bool IsConditional(const Parser::SourceElement* element, Parser::conditional_type_t conditional_type) {
	return element->type == Parser::SE_CONDITIONAL &&
		static_cast<const Parser::Conditional*>(element)->conditional_type == conditional_type;
}

}  // namespace osk::parser::element_tests
