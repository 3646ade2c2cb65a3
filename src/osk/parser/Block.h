#pragma once

#include "osk/parser/SourceElement.h"

namespace osk::parser {

// An opening or closing bracket; nesting is matched by the program builder.
class Parser::Block : public Parser::SourceElement {
public:
	Block(const si_t& si, const block_info_t& block_info, block_side_t block_side)
		: SourceElement(SE_BLOCK, si)
		, block_info(block_info)
		, block_type(block_info.block_type)
		, block_side(block_side) {}

	std::string ToString() const override;
	std::string Dump() const override;

	const block_info_t block_info;
	const block_type_t block_type;
	const block_side_t block_side;
};

}  // namespace osk::parser
