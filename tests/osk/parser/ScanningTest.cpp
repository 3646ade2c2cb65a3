#include <gtest/gtest.h>

#include <string>

#include "osk/parser/JS.h"

namespace {

using osk::parser::CharSet;

// Opens the scanning operations that the tokenizer builds on.
class Scanner : public osk::parser::JS {
public:
	explicit Scanner(const std::string& source)
		: JS(nullptr, "t.js", source, 1) {}

	using JS::IsEnd;
	using JS::MatchChar;
	using JS::MatchString;
	using JS::ReadUntilChar;
	using JS::ReadUntilCharOf;
	using JS::ReadUntilString;
	using JS::SkipUntilCharOf;
	using JS::SkipUntilString;

	std::string At() const {
		return std::to_string(GetPosition().line) + ":" + std::to_string(GetPosition().col);
	}
};

TEST(ScanningTest, MatchAndReadUntil) {
	Scanner s("ab\ncd;ef");
	EXPECT_FALSE(s.MatchChar('b', true));
	EXPECT_TRUE(s.MatchChar('a', false));
	EXPECT_EQ(s.At(), "1:1");
	EXPECT_TRUE(s.MatchChar('a', true));
	EXPECT_EQ(s.At(), "1:2");
	// The byte that ends the text is part of it when consumed.
	EXPECT_EQ(s.ReadUntilCharOf(CharSet(";"), true), "b\ncd;");
	EXPECT_EQ(s.At(), "2:4");
	// Without a match the text runs to the end, the appended line feed too.
	EXPECT_EQ(s.ReadUntilCharOf(CharSet("!"), true), "ef\n");
	EXPECT_TRUE(s.IsEnd());
	EXPECT_EQ(s.At(), "3:1");
}

TEST(ScanningTest, StringsMustLeaveOneByteUnread) {
	Scanner s("x*/");
	// "x*/" plus the line feed: the match must end before the last byte.
	EXPECT_TRUE(s.MatchString("x*/", false));
	EXPECT_FALSE(s.MatchString("x*/\n", false));
	EXPECT_EQ(s.ReadUntilString("*/", true), "x");
	EXPECT_EQ(s.At(), "1:4");

	Scanner unmatched("abcdef");
	// Without a match the cursor stops with as many bytes unread as the
	// string has.
	EXPECT_FALSE(unmatched.SkipUntilString("zz", true));
	EXPECT_EQ(unmatched.At(), "1:6");
	EXPECT_EQ(unmatched.ReadUntilString("zz", true), "");
}

TEST(ScanningTest, SkipUntilCharOfNeverPassesTheLastByte) {
	Scanner s("abc");
	s.SkipUntilCharOf(CharSet("\n"), true);
	EXPECT_EQ(s.At(), "1:4");
	EXPECT_FALSE(s.IsEnd());
	s.SkipUntilCharOf(CharSet("\n"), true);
	EXPECT_EQ(s.At(), "1:4");
}

TEST(ScanningTest, EscapesCountBackslashes) {
	bool found = false;
	Scanner s("a\\'b\\\\'c'");
	EXPECT_EQ(s.ReadUntilChar('\'', true, true, &found), "a\\'b\\\\");
	EXPECT_TRUE(found);
	EXPECT_EQ(s.ReadUntilChar('\'', false, false, &found), "c");
	EXPECT_TRUE(found);
	EXPECT_EQ(s.At(), "1:9");
	Scanner open("x\\'");
	EXPECT_EQ(open.ReadUntilChar('\'', true, true, &found), "x\\'\n");
	EXPECT_FALSE(found);
}

TEST(ScanningTest, Unescape) {
	using osk::parser::Parser;
	EXPECT_EQ(Parser::Unescape("plain"), "plain");
	EXPECT_EQ(Parser::Unescape("a\\nb\\tc\\\\d\\'e\\qf"), "a\nb\tc\\d'eqf");
	EXPECT_EQ(Parser::Unescape("end\\"), "end\\");
	EXPECT_EQ(Parser::Unescape("\\\\\\"), "\\\\");
}

}  // namespace
