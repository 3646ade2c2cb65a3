#pragma once

#include "osk/parser/SourceElement.h"

namespace osk::parser {

// A keyword that opens or continues a conditional construct.
class Parser::Conditional : public Parser::SourceElement {
public:
	Conditional(const si_t& si, conditional_type_t conditional_type)
		: SourceElement(SE_CONDITIONAL, si)
		, conditional_type(conditional_type)
		, has_condition(HasCondition(conditional_type)) {}

	std::string ToString() const override;
	std::string Dump() const override;

	// Whether the keyword is followed by a condition: if, while, for, switch
	// and case.
	static bool HasCondition(conditional_type_t conditional_type);

	const conditional_type_t conditional_type;
	const bool has_condition;
};

}  // namespace osk::parser
