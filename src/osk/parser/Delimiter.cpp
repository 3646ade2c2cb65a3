/*
 * Writes a delimiter as its source character, or as a dump that names its kind after its position.
 * A type outside the two cases throws in both methods.
 */
#include "osk/parser/Delimiter.h"

#include <stdexcept>

namespace osk::parser {

std::string Parser::Delimiter::ToString() const {
	switch (delimiter_type) {
		case DT_CODE: return ";";
		case DT_DATA: return ",";
	}
	throw std::runtime_error("unexpected delimiter type: " + std::to_string(delimiter_type));
}

std::string Parser::Delimiter::Dump() const {
	switch (delimiter_type) {
		case DT_CODE: return si.ToString() + "delimiter{code}";
		case DT_DATA: return si.ToString() + "delimiter{data}";
	}
	throw std::runtime_error("unexpected delimiter type: " + std::to_string(delimiter_type));
}

}  // namespace osk::parser
