#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ParseSupport.h"

namespace {

using test_parse::Parsed;

std::string Repeat(const std::string& text, size_t count) {
	std::string result;
	result.reserve(text.size() * count);
	for (size_t i = 0; i < count; i++) {
		result += text;
	}
	return result;
}

struct NestingCase {
	const char* name;
	// The script nested the given number of times.
	std::function<std::string(size_t)> source;
	const char* reason;
	// What a script is expected to manage at least.
	size_t at_least;
};

void PrintTo(const NestingCase& c, std::ostream* os) {
	*os << c.name;
}

const char* const NESTED = "Too deeply nested (more than 256 levels)";
const char* const HIGH = "Expression too deeply nested (more than 1024 levels)";

class NestingLimit : public testing::TestWithParam<NestingCase> {};

// Far past the limit the script fails with a parse error, not with the end
// of the stack; right at the limit it parses, and its tree is freed without
// trouble.
TEST_P(NestingLimit, FailsCleanlyPastTheLimit) {
	const NestingCase& c = GetParam();
	{
		const Parsed parsed(c.source(100000));
		ASSERT_TRUE(parsed.error().has_value());
		EXPECT_EQ(parsed.error()->error_class, "OSKParseError");
		EXPECT_EQ(parsed.error()->reason, c.reason);
	}

	size_t good = 1;
	size_t bad = 4096;
	while (bad - good > 1) {
		const size_t middle = (good + bad) / 2;
		const Parsed parsed(c.source(middle));
		(parsed.error() ? bad : good) = middle;
	}
	EXPECT_GE(good, c.at_least);
	const Parsed deepest(c.source(good));
	ASSERT_FALSE(deepest.error().has_value()) << deepest.error()->reason;
	const Parsed deeper(c.source(good + 1));
	ASSERT_TRUE(deeper.error().has_value());
	EXPECT_EQ(deeper.error()->reason, c.reason);
}

INSTANTIATE_TEST_SUITE_P(NestingLimitTest, NestingLimit,
	testing::Values(
		NestingCase{ "Groups", [](size_t n) { return "x = " + Repeat("(", n) + "1" + Repeat(")", n); }, NESTED, 250 },
		NestingCase{ "Arrays", [](size_t n) { return "x = " + Repeat("[", n) + Repeat("]", n); }, NESTED, 250 },
		NestingCase{ "Objects", [](size_t n) { return "x = " + Repeat("{a: ", n) + "1" + Repeat("}", n); }, NESTED,
			250 },
		NestingCase{ "Calls", [](size_t n) { return Repeat("f(", n) + Repeat(")", n); }, NESTED, 250 },
		NestingCase{ "Subscripts", [](size_t n) { return "x" + Repeat("[i", n) + Repeat("]", n); }, NESTED, 250 },
		NestingCase{ "Blocks", [](size_t n) { return Repeat("{ ", n) + "x" + Repeat(" }", n); }, NESTED, 120 },
		NestingCase{ "Ifs", [](size_t n) { return Repeat("if (a) { ", n) + Repeat("} ", n); }, NESTED, 120 },
		NestingCase{ "Functions", [](size_t n) { return Repeat("f = () => { ", n) + Repeat("}; ", n); }, NESTED,
			80 },
		NestingCase{ "ElseIfChains", [](size_t n) { return "if (a) {}" + Repeat(" else if (a) {}", n); }, NESTED,
			250 },
		// Chains grow the tree without nesting in the text.
		NestingCase{ "OperatorChains", [](size_t n) { return "x = 1" + Repeat(" + 1", n); }, HIGH, 1000 },
		NestingCase{ "CallChains", [](size_t n) { return "f" + Repeat("()", n); }, HIGH, 500 },
		NestingCase{ "SubscriptChains", [](size_t n) { return "x = a" + Repeat("[0]", n); }, HIGH, 1000 },
		NestingCase{ "PropertyChains", [](size_t n) { return "x = a" + Repeat(".b", n); }, HIGH, 1000 }),
	[](const testing::TestParamInfo<NestingCase>& info) { return std::string(info.param.name); });

// Brackets that never close fail at the first of them.
TEST(NestingLimitTest, UnclosedDeepBrackets) {
	const Parsed parsed("x = " + Repeat("(", 100000));
	ASSERT_TRUE(parsed.error().has_value());
	EXPECT_EQ(parsed.error()->reason, "Unclosed block: ) not found");
	EXPECT_EQ(parsed.error()->si.from.col, 5u);
}

// Many statements side by side are no nesting.
TEST(NestingLimitTest, LongScriptsAreNotDeep) {
	const Parsed parsed(Repeat("if (a) { b = [1, 2]; } else { c(d); }\n", 20000) + Repeat("x = 1;", 20000));
	ASSERT_FALSE(parsed.error().has_value()) << parsed.error()->reason;
	EXPECT_EQ(parsed.program()->body->body.size(), 40000u);
}

}  // namespace
