/*
 * Turns a bracket element back into its source character, or into a dump of its position and type
 * number. Both switches return for each known side, so the throw is reached only by another value.
 */
#include "osk/parser/Block.h"

#include <stdexcept>

namespace osk::parser {

std::string Parser::Block::ToString() const {
	switch (block_side) {
		case BS_OPEN: return std::string(1, block_info.open);
		case BS_CLOSE: return std::string(1, block_info.close);
	}
	throw std::runtime_error("unexpected block side: " + std::to_string(block_side));
}

std::string Parser::Block::Dump() const {
	switch (block_side) {
		case BS_OPEN: return si.ToString() + "block_open{" + std::to_string(block_type) + "}";
		case BS_CLOSE: return si.ToString() + "block_close{" + std::to_string(block_type) + "}";
	}
	throw std::runtime_error("unexpected block side: " + std::to_string(block_side));
}

}  // namespace osk::parser
