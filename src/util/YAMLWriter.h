#pragma once

#include <string>

#include "util/Util.h"

namespace YAML {
class Node;
}

namespace util {

// Text of the files the program writes in YAML (config.yml, accounts.yml),
// laid out as the library dumps them, but with every text written so that it
// reads back as the same bytes. The library writes some texts plain that it
// then reads as something else: one ending in a carriage return loses it,
// and one that is only a carriage return reads as null.
class YAMLWriter : public Util {
	TORVIN_CLASS(Util, "YAMLWriter")

public:
	// The document of a tree of maps, lists, nulls and texts in block style.
	// A text is plain where the library's own choice reads back unchanged,
	// else double-quoted with escapes. YAML holds Unicode only: bytes that
	// are no UTF-8 may come back as replacement characters.
	static std::string Dump(const YAML::Node& node);
};

}  // namespace util
