#pragma once

#include <array>
#include <string_view>

namespace osk::parser {

// A set of bytes for the tokenizer's character classes, tested with one
// lookup. NUL is never a member, so a NUL in a script belongs to no class.
class CharSet {
public:
	constexpr CharSet(std::string_view chars)
		: m_members() {
		for (const char c : chars) {
			if (c) {
				m_members[static_cast<unsigned char>(c)] = true;
			}
		}
	}

	constexpr bool Has(char c) const { return m_members[static_cast<unsigned char>(c)]; }

private:
	std::array<bool, 256> m_members;
};

}  // namespace osk::parser
