/*
 * Declares the source element for the two separators, whose base type tag SE_DELIMITER is what
 * allows a cast back to this class.
 */
#pragma once

#include "osk/parser/SourceElement.h"

namespace osk::parser {

// ";" ends code, "," separates data.
class Parser::Delimiter : public Parser::SourceElement {
public:
	Delimiter(const si_t& si, delimiter_type_t delimiter_type)
		: SourceElement(SE_DELIMITER, si)
		, delimiter_type(delimiter_type) {}

	std::string ToString() const override;
	std::string Dump() const override;

	const delimiter_type_t delimiter_type;
};

}  // namespace osk::parser
