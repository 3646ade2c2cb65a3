#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "osk/Value.h"

namespace osk {
namespace value {

// A byte string; no encoding is assumed.
class String : public Value {
public:
	String(gc::Space* space, const std::string& text)
		: Value(space, T_STRING), m_text(text) {
		ChargeTo(m_charged, HeapBytes(m_text));
	}
	String(gc::Space* space, std::string&& text)
		: Value(space, T_STRING), m_text(std::move(text)) {
		ChargeTo(m_charged, HeapBytes(m_text));
	}
	String(gc::Space* space, std::string_view text)
		: Value(space, T_STRING), m_text(text) {
		ChargeTo(m_charged, HeapBytes(m_text));
	}
	String(gc::Space* space, const char* text)
		: String(space, std::string_view(text)) {}

	// The text, valid and unchanged for as long as the string lives.
	const std::string& Text() const { return m_text; }
	std::string_view View() const { return m_text; }
	size_t Size() const { return m_text.size(); }

	// A copy in the string's space.
	String* Copy() const { return new String(GetSpace(), m_text); }

	size_t GetChargedBytes() const override { return m_charged; }

	// What a text takes beyond the string object itself.
	static size_t HeapBytes(const std::string& text) {
		static const size_t local = std::string().capacity();
		return text.capacity() > local ? text.capacity() + 1 : 0;
	}

private:
	const std::string m_text;
	size_t m_charged = 0;
};

}  // namespace value
}  // namespace osk
