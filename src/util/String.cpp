/*
 * Cuts, trims, filters, parses and formats text. The copying case changes wrap the in-place ones,
 * and Split uses Trim for comma lists. Number parsing leaves the reading to the C library and
 * judges success by how far it got; float formatting starts from "%f" and strips zeros afterwards.
 */
#include "util/String.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "types/Color.h"

namespace util {

namespace {

bool IsSpace(char c) {
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Bytes outside a to z pass unchanged, so multi-byte UTF-8 sequences stay intact.
char Upper(char c) {
	return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

char Lower(char c) {
	return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Printable ASCII without the blank, '!' and ','. A table rather than a set,
// so filtering costs one load per character.
struct AllowedChars {
	bool allowed[256] = {};
	constexpr AllowedChars() {
		for (int c = 33; c <= 126; c++) {
			allowed[c] = c != '!' && c != ',';
		}
	}
};
constexpr AllowedChars s_allowed;

int HexDigit(char c) {
	if (c >= '0' && c <= '9') {
		return c - '0';
	}
	if (c >= 'a' && c <= 'f') {
		return c - 'a' + 10;
	}
	if (c >= 'A' && c <= 'F') {
		return c - 'A' + 10;
	}
	return -1;
}

// Formats a double with "%f". 64 bytes hold the widest float (39 integer
// digits, sign, point and six decimals).
std::string FormatF(double value) {
	char buf[64];
	// snprintf returns the length it needed, which for a double beyond float range could exceed
	// the buffer. Callers must therefore pass widened floats, as both do here.
	const int n = std::snprintf(buf, sizeof(buf), "%f", value);
	return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

}  // namespace

std::vector<std::string> String::Split(std::string_view text, char delimiter) {
	std::vector<std::string> result;
	size_t pos = 0;
	const size_t size = text.size();
	// Ending at pos == size is what drops an empty last item: "a,b," gives "a" and "b", while
	// "a,,b" keeps the empty one in the middle.
	while (pos < size) {
		size_t end = text.find(delimiter, pos);
		if (end == std::string::npos) {
			end = size;
		}
		// The reference holds only until the next emplace_back, which may move the items.
		std::string& item = result.emplace_back(text.substr(pos, end - pos));
		if (delimiter == '\n') {
			if (!item.empty() && item.back() == '\r') {
				item.pop_back();
			}
		}
		else if (delimiter == ',') {
			Trim(item);
		}
		pos = end + 1;
	}
	return result;
}

std::string String::Join(const std::vector<std::string>& parts, char separator) {
	std::string result;
	if (parts.empty()) {
		return result;
	}
	// One separator fewer than parts; the empty list has to be gone by here, or the unsigned count
	// would wrap.
	size_t total = parts.size() - 1;
	for (const auto& part : parts) {
		total += part.size();
	}
	result.reserve(total);
	for (size_t i = 0; i < parts.size(); i++) {
		if (i > 0) {
			result += separator;
		}
		result += parts[i];
	}
	return result;
}

void String::Trim(std::string& text) {
	// The end is cut first, so the erase at the front moves fewer characters; a text of white
	// space alone is already empty by then.
	size_t end = text.size();
	while (end > 0 && IsSpace(text[end - 1])) {
		end--;
	}
	text.erase(end);
	size_t begin = 0;
	while (begin < text.size() && IsSpace(text[begin])) {
		begin++;
	}
	text.erase(0, begin);
}

std::string String::TrimCopy(std::string_view text) {
	size_t begin = 0;
	size_t end = text.size();
	TrimBounds(text, begin, end);
	return std::string(text.substr(begin, end - begin));
}

void String::TrimBounds(std::string_view text, size_t& begin, size_t& end) {
	// Incoming values of begin and end are ignored. "  ab " gives 2 and 4, and white space alone
	// gives 0 and 0.
	end = text.size();
	while (end > 0 && IsSpace(text[end - 1])) {
		end--;
	}
	begin = 0;
	while (begin < end && IsSpace(text[begin])) {
		begin++;
	}
}

void String::ToUpperCase(std::string& text) {
	for (auto& c : text) {
		c = Upper(c);
	}
}

void String::ToLowerCase(std::string& text) {
	for (auto& c : text) {
		c = Lower(c);
	}
}

std::string String::ToUpperCaseCopy(std::string_view text) {
	std::string result(text);
	ToUpperCase(result);
	return result;
}

std::string String::ToLowerCaseCopy(std::string_view text) {
	std::string result(text);
	ToLowerCase(result);
	return result;
}

std::string String::FilterChars(const std::string& text) {
	std::string result;
	result.reserve(text.size());
	for (const char c : text) {
		if (c == '\0') {
			break;
		}
		// The cast keeps bytes above 127, negative where char is signed, from indexing in front of
		// the table.
		if (s_allowed.allowed[static_cast<unsigned char>(c)]) {
			result += c;
		}
	}
	return result;
}

bool String::ParseInt(const std::string& text, int32_t& out) {
	const char* begin = text.c_str();
	char* end = nullptr;
	const long value = std::strtol(begin, &end, 10);
	// long has 64 bits on some platforms and 32 on others. strtol clamps to long itself, and these
	// tests bring a wider result down to 32 bits.
	if (value > std::numeric_limits<int32_t>::max()) {
		out = std::numeric_limits<int32_t>::max();
	}
	else if (value < std::numeric_limits<int32_t>::min()) {
		out = std::numeric_limits<int32_t>::min();
	}
	else {
		out = static_cast<int32_t>(value);
	}
	// A zero byte inside the text stops the reading early, so it fails too.
	return static_cast<size_t>(end - begin) == text.size();
}

bool String::ParseFloat(const std::string& text, float& out) {
	const char* begin = text.c_str();
	char* end = nullptr;
	// strtof also accepts exponents, hexadecimal, "inf" and "nan", and returns infinity on
	// overflow, so a true result does not promise a finite value.
	out = std::strtof(begin, &end);
	return static_cast<size_t>(end - begin) == text.size();
}

bool String::ParseColor(const std::string& text, types::Color& out) {
	if ((text.size() != 7 && text.size() != 9) || text[0] != '#') {
		return false;
	}
	unsigned char bytes[4] = { 0, 0, 0, 255 };
	// Seven characters give three pairs and nine give four; the odd length guarantees that the
	// second digit of each pair exists. "c8" becomes 12 * 16 + 8 = 200.
	for (size_t i = 0; i * 2 + 1 < text.size(); i++) {
		const int high = HexDigit(text[i * 2 + 1]);
		const int low = HexDigit(text[i * 2 + 2]);
		if (high < 0 || low < 0) {
			return false;
		}
		bytes[i] = static_cast<unsigned char>(high * 16 + low);
	}
	out = types::Color(bytes[0], bytes[1], bytes[2], bytes[3]);
	return true;
}

std::string String::FloatToString(float value) {
	std::string result = FormatF(static_cast<double>(value));
	const size_t dot = result.find('.');
	// Infinity and NaN are printed without a point and returned as they are.
	if (dot == std::string::npos || dot + 1 == result.size()) {
		return result;
	}
	size_t end = result.size();
	// Stopping at dot + 2 keeps one decimal: 2.500000 becomes 2.5 and 3.000000 becomes 3.0.
	while (end > dot + 2 && result[end - 1] == '0') {
		end--;
	}
	result.erase(end);
	return result;
}

std::string String::ApproximateFloat(float value) {
	float y = value * 100.0f;
	// Beyond 2^23 every float is an integer already.
	if (std::fabs(y) < 8388608.0f) {
		// 1.239 becomes 123.9, then 123, and ends as 1.23; -1.231 becomes -123.1, then -124, and
		// ends as -1.24.
		y = std::floor(y);
	}
	std::string result = FormatF(static_cast<double>(y / 100.0f));
	if (result.find('.') == std::string::npos) {
		return result;
	}
	size_t end = result.size();
	// The point itself stops the loop before it reaches the integer digits, so 100.000000 becomes
	// 100 and not 1.
	while (end > 0 && result[end - 1] == '0') {
		end--;
	}
	if (end > 0 && result[end - 1] == '.') {
		end--;
	}
	result.erase(end);
	return result;
}

std::string String::ToHexString(uint64_t value) {
	static constexpr char digits[] = "0123456789abcdef";
	char buf[16];
	size_t n = 0;
	// Digits come out lowest first and are read back in reverse below. Testing after the first
	// pass gives zero its one digit.
	do {
		buf[n++] = digits[value & 0xf];
		value >>= 4;
	} while (value != 0);
	std::string result = "0x";
	while (n > 0) {
		result += buf[--n];
	}
	return result;
}

const std::string& String::NewLine() {
	static const std::string s_newline = "\r\n";
	return s_newline;
}

}  // namespace util
