#pragma once

#include "osk/parser/SourceElement.h"

namespace osk::parser {

// A name, a number literal's text (sign included) or a string literal's text
// after unescaping.
class Parser::Identifier : public Parser::SourceElement {
public:
	Identifier(const si_t& si, std::string text, identifier_type_t identifier_type)
		: SourceElement(SE_IDENTIFIER, si)
		, text(std::move(text))
		, identifier_type(identifier_type) {}

	std::string ToString() const override { return text; }
	std::string Dump() const override { return si.ToString() + "identifier{" + text + "}"; }

	const std::string text;
	const identifier_type_t identifier_type;
};

}  // namespace osk::parser
