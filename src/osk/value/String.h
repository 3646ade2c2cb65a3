#pragma once

#include <string>

#include "osk/Value.h"

namespace osk {
namespace value {

// A byte string; no encoding is assumed.
class String : public Value {
public:
	String(gc::Space* space, const std::string& value)
		: Value(space, T_STRING), value(value) {}
	String(gc::Space* space, std::string&& value)
		: Value(space, T_STRING), value(std::move(value)) {}

	const std::string value;
};

}  // namespace value
}  // namespace osk
