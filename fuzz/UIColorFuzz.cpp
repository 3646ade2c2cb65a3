// Scripts give colours to interface elements as text, so any text must end in
// a colour, no colour, or a script error with the interface's message; never
// in a crash or another kind of failure. A colour read has every channel in
// 0 to 1, a text that is no colour leaves the colour as it was, and an error
// names the whole text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "types/Color.h"
#include "ui/ColorString.h"
#include "Check.h"

namespace {

using fuzz::Check;

bool InRange(float value) {
	return value >= 0.0f && value <= 1.0f;
}

const std::string PREFIX = "Property has invalid color format. ";

void CheckError(const osk::Exception& e, const std::string& text) {
	Check(e.error_class.empty());
	Check(e.reason.compare(0, PREFIX.size(), PREFIX) == 0);
	Check(e.reason.size() >= text.size() && e.reason.compare(e.reason.size() - text.size(), text.size(), text) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const std::string text(reinterpret_cast<const char*>(data), size);
	const types::Color marker(0.25f, 0.5f, 0.75f, 0.125f);
	osk::ExecutionPointer ep;

	types::Color color = marker;
	bool is_color = false;
	bool is_error = false;
	try {
		is_color = ui::ColorString::TryParseColor(nullptr, {}, ep, text, color);
	}
	catch (const osk::Exception& e) {
		is_error = true;
		CheckError(e, text);
		Check(color == marker);
	}
	if (is_color) {
		const auto& value = color.GetValue();
		Check(InRange(value.r) && InRange(value.g) && InRange(value.b) && InRange(value.a));
	}
	else if (!is_error) {
		Check(color == marker);
	}

	// The insisting form agrees: the same colour, or an error.
	types::Color again = marker;
	try {
		ui::ColorString::ParseColor(nullptr, {}, ep, text, again);
		Check(is_color && again == color);
	}
	catch (const osk::Exception& e) {
		Check(!is_color);
		CheckError(e, text);
	}
	return 0;
}
