#pragma once

#include <string>

#include "osk/parser/Parser.h"

namespace osk::parser {

// One token of a script: the tokenizer's output, read by the program builder.
class Parser::SourceElement {
public:
	SourceElement(source_element_type_t type, const si_t& si)
		: type(type)
		, si(si) {}
	SourceElement(const SourceElement&) = delete;
	SourceElement& operator=(const SourceElement&) = delete;
	virtual ~SourceElement() = default;

	// A short text, for most elements their source text; used in parse errors.
	virtual std::string ToString() const = 0;
	// A debugging text with the position.
	virtual std::string Dump() const = 0;

	const source_element_type_t type;
	const si_t si;
};

}  // namespace osk::parser
