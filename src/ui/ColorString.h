#pragma once

#include <string>

#include "osk/Types.h"
#include "util/Util.h"

namespace osk {
class ExecutionPointer;
namespace context {
class Context;
}
}  // namespace osk
namespace types {
class Color;
}

namespace ui {

// Colours that scripts give as text: a colour name (the CSS keywords and
// "transparent"), rgb(r,g,b), rgba(r,g,b,a) with bytes 0 to 255, or "#rrggbb"
// and "#rrggbbaa". Errors are script errors at the given call context.
class ColorString : public util::Util {
	TORVIN_CLASS(util::Util, "ColorString")

public:
	// True and the colour set when the text is a colour; false and the colour
	// untouched when it is none. A text that starts as rgb( or rgba( and has
	// a closing bracket must hold a good value list, or it is an error.
	static bool TryParseColor(
		osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, const std::string& text,
		types::Color& out);
	// As TryParseColor, and an error when the text is no colour.
	static void ParseColor(
		osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, const std::string& text,
		types::Color& out);

	// The number of colour names, for tests of the table.
	static size_t GetNamesCount();
};

}  // namespace ui
