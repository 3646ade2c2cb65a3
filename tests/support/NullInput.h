#pragma once

#include <string>

#include "input/Input.h"

namespace test {

// An input module that reads no device; its clipboard is empty.
class NullInput : public input::Input {
public:
	std::string GetClipboardText() override { return ""; }
};

}  // namespace test
