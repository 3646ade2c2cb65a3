/*
 * Table-driven checks of the text helpers: splitting, joining, trimming, case changes, parsing and
 * number formatting. The parsers report success through the return value and deliver the result
 * through a reference, and the tests check both, since they differ in what a failure leaves
 * behind. Letter case and whitespace are judged by ASCII alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "types/Color.h"
#include "util/String.h"

namespace {

using util::String;
typedef std::vector<std::string> list_t;

TEST(StringTest, Split) {
	struct Case {
		std::string text;
		char delimiter;
		list_t expected;
	};
	// The delimiter decides the cleanup: pieces between commas are trimmed, lines lose one
	// trailing '\r', and other pieces stay as they are. An empty piece at the end is dropped, but
	// one at the start or in the middle is kept, so "a,b," gives two pieces and ",a" also gives
	// two.
	const Case cases[] = {
		{ "", ',', {} },
		{ "a,,b", ',', { "a", "", "b" } },
		{ "a,b,", ',', { "a", "b" } },
		{ ",a", ',', { "", "a" } },
		{ " a , b\t,\tc ", ',', { "a", "b", "c" } },
		{ "one\r\ntwo\r\n", '\n', { "one", "two" } },
		{ "one\ntwo\r\r\n", '\n', { "one", "two\r" } },
		{ "  x y", ' ', { "", "", "x", "y" } },
		{ " a : b ", ':', { " a ", " b " } },
		{ "no delimiter", ';', { "no delimiter" } },
		{ ";", ';', { "" } },
	};
	for (const auto& c : cases) {
		EXPECT_EQ(String::Split(c.text, c.delimiter), c.expected) << "text: " << c.text;
	}
}

TEST(StringTest, JoinAndTrim) {
	EXPECT_EQ(String::Join({}, ' '), "");
	EXPECT_EQ(String::Join({ "a" }, ' '), "a");
	EXPECT_EQ(String::Join({ "a", "", "b" }, ','), "a,,b");

	std::string text = " \t\r\n\v\fx y\f\v\n\r\t ";
	String::Trim(text);
	EXPECT_EQ(text, "x y");
	text = "   ";
	String::Trim(text);
	EXPECT_EQ(text, "");
	EXPECT_EQ(String::TrimCopy("  \t "), "");
	EXPECT_EQ(String::TrimCopy(" a b "), "a b");
	// Bytes from 0x80 up are never whitespace, whatever the locale says.
	EXPECT_EQ(String::TrimCopy("\xa0x\xa0"), "\xa0x\xa0");
}

TEST(StringTest, CaseChangesAreAsciiOnly) {
	// The two bytes 0xc3 0xb6 form one UTF-8 letter and must pass through unchanged in both
	// directions.
	std::string text = "Hello, W\xc3\xb6rld! 09";
	String::ToUpperCase(text);
	EXPECT_EQ(text, "HELLO, W\xc3\xb6RLD! 09");
	String::ToLowerCase(text);
	EXPECT_EQ(text, "hello, w\xc3\xb6rld! 09");
	EXPECT_EQ(String::ToUpperCaseCopy("interface.pcx"), "INTERFACE.PCX");
	// '@' and '[' enclose A to Z in ASCII, and '`' and '{' enclose a to z, so a range that is off
	// by one would show here.
	EXPECT_EQ(String::ToLowerCaseCopy("@[`{AZaz"), "@[`{azaz");
}

TEST(StringTest, FilterChars) {
	EXPECT_EQ(String::FilterChars("Hello, World!"), "HelloWorld");
	EXPECT_EQ(String::FilterChars("a\tb\nc~\x7f\x80\xff"), "abc~");
	// Filtering stops at the first zero byte, even though the string goes on.
	EXPECT_EQ(String::FilterChars(std::string("ab\0cd", 5)), "ab");
	std::string all;
	for (int c = 1; c < 256; c++) {
		all += static_cast<char>(c);
	}
	// ASCII has 95 printable characters, 0x20 to 0x7e; without space, comma and exclamation mark
	// 92 remain.
	EXPECT_EQ(String::FilterChars(all).size(), 92u);
}

TEST(StringTest, ParseInt) {
	struct Case {
		std::string text;
		bool ok;
		int32_t value;
	};
	// Success means the whole text was consumed, and empty text counts as 0. Values out of range
	// are clamped to the nearest limit and still succeed. The last literal is split so that the 3
	// does not become part of the octal escape.
	const Case cases[] = {
		{ "", true, 0 },
		{ "42", true, 42 },
		{ "  -17", true, -17 },
		{ "+8", true, 8 },
		{ "42 ", false, 42 },
		{ "4.5", false, 4 },
		{ "0x10", false, 0 },
		{ "abc", false, 0 },
		{ " ", false, 0 },
		{ "-", false, 0 },
		{ "3000000000", true, 2147483647 },
		{ "-3000000000", true, -2147483647 - 1 },
		{ "99999999999999999999999", true, 2147483647 },
		{ "2147483647", true, 2147483647 },
		{ "-2147483648", true, -2147483647 - 1 },
		{ std::string("12\0" "3", 4), false, 12 },
	};
	for (const auto& c : cases) {
		// An unlikely start value shows that the result is written on failure too: "42 " fails but
		// stores 42.
		int32_t value = 12345;
		EXPECT_EQ(String::ParseInt(c.text, value), c.ok) << "text: " << c.text;
		EXPECT_EQ(value, c.value) << "text: " << c.text;
	}
}

TEST(StringTest, ParseFloat) {
	struct Case {
		std::string text;
		bool ok;
		float value;
	};
	// Follows the same rule of full consumption, so a suffix as in "1.5f" fails but stores 1.5.
	// Hexadecimal floats are accepted: 0x1.8p1 is 1.5 times 2. Overflow gives infinity and counts
	// as success.
	const Case cases[] = {
		{ "", true, 0.0f },
		{ "1.5", true, 1.5f },
		{ " -2.25e1", true, -22.5f },
		{ "0x1.8p1", true, 3.0f },
		{ "1.5f", false, 1.5f },
		{ "1.5 ", false, 1.5f },
		{ ".", false, 0.0f },
		{ "1e999", true, std::numeric_limits<float>::infinity() },
		{ "-inf", true, -std::numeric_limits<float>::infinity() },
	};
	for (const auto& c : cases) {
		float value = 7.0f;
		EXPECT_EQ(String::ParseFloat(c.text, value), c.ok) << "text: " << c.text;
		EXPECT_EQ(value, c.value) << "text: " << c.text;
	}
	// NaN is unequal to itself, so it cannot be a row of the table.
	float value = 0.0f;
	EXPECT_TRUE(String::ParseFloat("nan", value));
	EXPECT_TRUE(std::isnan(value));
}

TEST(StringTest, ParseColor) {
	types::Color color;
	EXPECT_TRUE(String::ParseColor("#ff000080", color));
	// Each pair of digits is divided by 255: 0x80 is 128. With six digits alpha is 1.
	EXPECT_EQ(color, types::Color(1.0f, 0.0f, 0.0f, 128.0f / 255.0f));
	EXPECT_TRUE(String::ParseColor("#FF0000", color));
	EXPECT_EQ(color, types::Color(1.0f, 0.0f, 0.0f, 1.0f));
	EXPECT_TRUE(String::ParseColor("#0a1B2c3D", color));
	EXPECT_EQ(color, types::Color(10.0f / 255.0f, 27.0f / 255.0f, 44.0f / 255.0f, 61.0f / 255.0f));

	const types::Color before(0.25f, 0.5f, 0.75f, 0.125f);
	// Unlike the number parsers, a failed color parse leaves the target untouched. Valid text is
	// '#' followed by exactly six or eight hex digits; "#-f0000" has the right length, but a sign
	// is no digit.
	for (const char* text : { "ff0000", "#ff00", "#gg0000", "#ff0000 ", "#ff00008", "#ff0000800", "", "#", "#-f0000" }) {
		color = before;
		EXPECT_FALSE(String::ParseColor(text, color)) << text;
		EXPECT_EQ(color, before) << text;
	}
}

TEST(StringTest, FloatToString) {
	// Six decimals are written, then trailing zeros are cut down to at least one decimal, so
	// 0.0000001 ends as "0.0". 16777217 lies just past 2^24, where a float cannot hold odd
	// numbers, and is already 16777216 when passed.
	const std::pair<float, const char*> cases[] = {
		{ 2.0f, "2.0" },
		{ 1.5f, "1.5" },
		{ 0.1f, "0.1" },
		{ 0.0f, "0.0" },
		{ -0.0f, "-0.0" },
		{ -2.25f, "-2.25" },
		{ 100.0f, "100.0" },
		{ 0.000001f, "0.000001" },
		{ 0.0000001f, "0.0" },
		{ 1.0f / 3.0f, "0.333333" },
		{ 16777217.0f, "16777216.0" },
		{ 1e10f, "10000000000.0" },
		{ std::numeric_limits<float>::max(), "340282346638528859811704183484516925440.0" },
		{ std::numeric_limits<float>::infinity(), "inf" },
		{ -std::numeric_limits<float>::infinity(), "-inf" },
	};
	for (const auto& [value, text] : cases) {
		EXPECT_EQ(String::FloatToString(value), text) << "value: " << value;
	}
	// Searches for "nan" only, so a sign in front would not matter.
	EXPECT_NE(String::FloatToString(std::nanf("")).find("nan"), std::string::npos);
}

TEST(StringTest, ApproximateFloat) {
	// Rounds down to hundredths, toward minus infinity, then drops trailing zeros and a bare
	// point. -0.005 is -0.5 hundredths, which floors to -1 and prints "-0.01", while 0.001 floors
	// to 0.
	const std::pair<float, const char*> cases[] = {
		{ 2.5f, "2.5" },
		{ 3.0f, "3" },
		{ 0.999f, "0.99" },
		{ -0.005f, "-0.01" },
		{ 0.0f, "0" },
		{ -0.0f, "-0" },
		{ 1.234f, "1.23" },
		{ -1.234f, "-1.24" },
		{ 0.5f, "0.5" },
		{ 100.0f, "100" },
		{ 0.001f, "0" },
		{ -0.001f, "-0.01" },
		// Past 2^23 hundredths the value is not floored, only divided again.
		{ 1e7f, "10000000" },
		{ std::numeric_limits<float>::infinity(), "inf" },
	};
	for (const auto& [value, text] : cases) {
		EXPECT_EQ(String::ApproximateFloat(value), text) << "value: " << value;
	}
}

TEST(StringTest, ToHexStringAndNewLine) {
	EXPECT_EQ(String::ToHexString(255), "0xff");
	EXPECT_EQ(String::ToHexString(0x1000), "0x1000");
	EXPECT_EQ(String::ToHexString(0), "0x0");
	EXPECT_EQ(String::ToHexString(UINT64_MAX), "0xffffffffffffffff");
	EXPECT_EQ(String::NewLine(), "\r\n");
	// Comparing addresses shows that repeated calls return a reference to the same string.
	EXPECT_EQ(&String::NewLine(), &String::NewLine());
}

}  // namespace
