#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/Util.h"

namespace types {
class Color;
}

namespace util {

// Text helpers shared by the script runtime, the configuration, the loaders
// and the interface. Case changes and whitespace follow the "C" locale: ASCII
// letters only; blank, tab, line feed, vertical tab, form feed and carriage
// return are whitespace.
class String : public Util {
	TORVIN_CLASS(Util, "String")

public:
	// Cuts the text at every delimiter, which is dropped. An empty text gives no
	// items and a delimiter at the very end no empty last item. With '\n' each
	// item loses one trailing '\r'; with ',' each item is trimmed.
	static std::vector<std::string> Split(std::string_view text, char delimiter);
	static std::string Join(const std::vector<std::string>& parts, char separator);

	static void Trim(std::string& text);
	static std::string TrimCopy(std::string_view text);
	// Where TrimCopy's text begins and ends in the text.
	static void TrimBounds(std::string_view text, size_t& begin, size_t& end);

	static void ToUpperCase(std::string& text);
	static void ToLowerCase(std::string& text);
	static std::string ToUpperCaseCopy(std::string_view text);
	static std::string ToLowerCaseCopy(std::string_view text);

	// Keeps the printable ASCII characters but '!' and ',' (the blank is not
	// kept either), reading up to the first zero byte.
	static std::string FilterChars(const std::string& text);

	// Read like strtol (base 10) and strtof. The value is always stored; the
	// result tells whether the whole text was consumed (the empty text gives
	// true and 0). Integers beyond 32 bits are clamped.
	static bool ParseInt(const std::string& text, int32_t& out);
	static bool ParseFloat(const std::string& text, float& out);
	// "#rrggbb" or "#rrggbbaa" in either case, each byte divided by 255; alpha
	// is 1 without its pair. Anything else gives false and leaves out as it was.
	static bool ParseColor(const std::string& text, types::Color& out);

	// "%f" without needless trailing zeros, keeping one digit after the point.
	static std::string FloatToString(float value);
	// Truncated towards negative infinity at two decimals, without trailing
	// zeros or point.
	static std::string ApproximateFloat(float value);
	// "0x" and the lower-case hexadecimal digits without leading zeros ("0x0"
	// for zero).
	static std::string ToHexString(uint64_t value);

	// Carriage return and line feed.
	static const std::string& NewLine();
};

}  // namespace util
