#pragma once

#include <string>

#include "osk/Value.h"

namespace osk {
namespace value {

// A byte string; no encoding is assumed.
class String : public Value {
public:
	String(gc::Space* space, const std::string& value)
		: Value(space, T_STRING), value(value) {
		ChargeTo(m_charged, HeapBytes(this->value));
	}
	String(gc::Space* space, std::string&& value)
		: Value(space, T_STRING), value(std::move(value)) {
		ChargeTo(m_charged, HeapBytes(this->value));
	}

	size_t GetChargedBytes() const override { return m_charged; }

	// What a text takes beyond the string object itself.
	static size_t HeapBytes(const std::string& text) {
		static const size_t local = std::string().capacity();
		return text.capacity() > local ? text.capacity() + 1 : 0;
	}

	const std::string value;

private:
	size_t m_charged = 0;
};

}  // namespace value
}  // namespace osk
