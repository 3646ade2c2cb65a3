#pragma once

#include "osk/parser/SourceElement.h"

namespace osk::parser {

// A run of operator characters or an operator keyword, as written; which
// operator it is gets decided by the program builder.
class Parser::Operator : public Parser::SourceElement {
public:
	Operator(const si_t& si, std::string text)
		: SourceElement(SE_OPERATOR, si)
		, text(std::move(text)) {}

	std::string ToString() const override { return text; }
	std::string Dump() const override { return si.ToString() + "operator{" + text + "}"; }

	const std::string text;
};

}  // namespace osk::parser
