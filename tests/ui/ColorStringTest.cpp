/*
 * Runs texts through the colour parser and checks its three outcomes: a colour, a text that is no
 * colour, and a malformed rgb or rgba list, which raises an osk::Exception. Try calls
 * TryParseColor and folds the outcome into one result_t, which the table-driven tests compare with
 * the expected colour or message. The two tests for bad texts then call ParseColor on the same
 * text, where being no colour is an error as well.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "types/Color.h"
#include "ui/ColorString.h"

namespace {

using ui::ColorString;

// The messages end in "got: " because the parser appends the whole input text; the tests compare
// with constant plus text.
const std::string GENERAL_ERROR =
	"Property has invalid color format. Expected color name ('green', 'red', ...), rgb values ('rgb(0,255,0)', "
	"'rgb(100,100,20)', ...) or hex value ('#ff0000', '#227748', ...), got: ";
const std::string RGB_ERROR = "Property has invalid color format. Method rgb expects 3 values (0 to 255), got: ";
const std::string RGBA_ERROR = "Property has invalid color format. Method rgba expects 4 values (0 to 255), got: ";

// The casts pick the byte constructor instead of the float one that MARKER uses. Arguments must
// stay within 0 to 255, since 256 would wrap to 0.
types::Color Bytes(int r, int g, int b, int a = 255) {
	return types::Color(
		static_cast<unsigned char>(r), static_cast<unsigned char>(g), static_cast<unsigned char>(b),
		static_cast<unsigned char>(a));
}

// No error and is_color false means the text was no colour. A throw skips the assignment in Try,
// so is_color stays false beside an error.
struct result_t {
	bool is_color = false;
	std::optional<std::string> error;
	types::Color color;
};

// The untouched colour stays this marker.
const types::Color MARKER(0.25f, 0.5f, 0.75f, 0.125f);

result_t Try(const std::string& text) {
	result_t result;
	result.color = MARKER;
	osk::ExecutionPointer ep;
	try {
		result.is_color = ColorString::TryParseColor(nullptr, {}, ep, text, result.color);
	}
	catch (const osk::Exception& e) {
		EXPECT_EQ(e.error_class, "");
		result.error = e.reason;
		EXPECT_EQ(result.color, MARKER) << "an error changed the colour";
	}
	return result;
}

TEST(ColorStringTest, GoodTexts) {
	// An empty item before a later value counts as 0, so rgb(1,,3) gives 1, 0, 3. A trailing comma
	// adds no fourth value.
	struct {
		std::string text;
		types::Color expected;
	} const cases[] = {
		{ "red", Bytes(255, 0, 0) },
		{ "white", types::Color(1.0f, 1.0f, 1.0f, 1.0f) },
		{ "grey", Bytes(128, 128, 128) },
		{ "gray", Bytes(128, 128, 128) },
		{ "darkslategrey", Bytes(47, 79, 79) },
		{ "lightgoldenrodyellow", Bytes(250, 250, 210) },
		{ "aqua", Bytes(0, 255, 255) },
		{ "yellowgreen", Bytes(154, 205, 50) },
		{ "transparent", types::Color(0.0f, 0.0f, 0.0f, 0.0f) },
		{ "rgb(0,255,0)", Bytes(0, 255, 0) },
		{ "rgb( 0, 255,\t0)", Bytes(0, 255, 0) },
		{ "rgb(+1,2,3)", Bytes(1, 2, 3) },
		{ "rgb(1,2,3,)", Bytes(1, 2, 3) },
		{ "rgb(1,,3)", Bytes(1, 0, 3) },
		{ "rgb(,,3)", Bytes(0, 0, 3) },
		{ "rgb(1,2,3)xyz", Bytes(1, 2, 3) },
		{ "rgba(255,0,0,128)", Bytes(255, 0, 0, 128) },
		{ "rgba(0,0,0,0)", Bytes(0, 0, 0, 0) },
		{ "#ff0000", Bytes(255, 0, 0) },
		{ "#FF0000", Bytes(255, 0, 0) },
		{ "#22774a", Bytes(0x22, 0x77, 0x4a) },
		{ "#ff000080", Bytes(255, 0, 0, 128) },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.text);
		const auto result = Try(c.text);
		// The optional is dereferenced only when the expectation fails, which is when it holds a
		// message.
		EXPECT_FALSE(result.error.has_value()) << *result.error;
		EXPECT_TRUE(result.is_color);
		EXPECT_EQ(result.color, c.expected) << result.color.ToString();
	}
}

TEST(ColorStringTest, TextsThatAreNoColor) {
	// Case matters in names and prefixes, and a list without its closing parenthesis is no colour
	// rather than a bad list. The explicit length 4 keeps the NUL byte in the text.
	const std::string cases[] = {
		"",
		"Red",
		"RED",
		" red",
		"red ",
		"rebeccapurple",
		"RGB(1,2,3)",
		"Rgb(1,2,3)",
		"rgb(1,2,3",
		"rgb(",
		"rgba(1,2,3,4",
		"rgb (1,2,3)",
		"#f00",
		"#ff00000",
		"#gg0000",
		"ff0000",
		"#ff0000 ",
		std::string("red\0", 4),
		"textures/panel.pcx",
	};
	for (const auto& text : cases) {
		SCOPED_TRACE(text);
		const auto result = Try(text);
		EXPECT_FALSE(result.error.has_value()) << *result.error;
		EXPECT_FALSE(result.is_color);
		EXPECT_EQ(result.color, MARKER);

		types::Color color = MARKER;
		osk::ExecutionPointer ep;
		try {
			ColorString::ParseColor(nullptr, {}, ep, text, color);
			ADD_FAILURE() << "no error";
		}
		catch (const osk::Exception& e) {
			EXPECT_EQ(e.error_class, "");
			EXPECT_EQ(e.reason, GENERAL_ERROR + text);
		}
		EXPECT_EQ(color, MARKER);
	}
}

TEST(ColorStringTest, BadValueListsAreErrors) {
	// The list runs to the last closing parenthesis: rgb(1,2,3)) fails on its third item, while
	// rgb(1,2,3)xyz above parses.
	struct {
		std::string text;
		const std::string& error;
	} const cases[] = {
		{ "rgb(1,2)", RGB_ERROR },
		{ "rgb(1,2,3,4)", RGB_ERROR },
		{ "rgb()", RGB_ERROR },
		{ "rgb(,,)", RGB_ERROR },
		{ "rgb(256,0,0)", RGB_ERROR },
		{ "rgb(-1,0,0)", RGB_ERROR },
		{ "rgb(0 ,255,0)", RGB_ERROR },
		{ "rgb(0,255,0 )", RGB_ERROR },
		{ "rgb(0x10,0,0)", RGB_ERROR },
		{ "rgb(1.5,0,0)", RGB_ERROR },
		{ "rgb(99999999999,0,0)", RGB_ERROR },
		{ "rgb(-99999999999,0,0)", RGB_ERROR },
		{ "rgb(a,b,c)", RGB_ERROR },
		{ "rgb(1)2,3)", RGB_ERROR },
		{ "rgb(1,2,3))", RGB_ERROR },
		{ std::string("rgb(1\0,2,3)", 11), RGB_ERROR },
		{ "rgba(255,0,0,0.5)", RGBA_ERROR },
		{ "rgba(255,0,0)", RGBA_ERROR },
		{ "rgba(1,2,3,4,5)", RGBA_ERROR },
		{ "rgba(1,2,3,256)", RGBA_ERROR },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.text);
		const auto result = Try(c.text);
		// Fatal on purpose of the next line, which dereferences the optional.
		ASSERT_TRUE(result.error.has_value());
		EXPECT_EQ(*result.error, c.error + c.text);

		// Both operations raise it.
		types::Color color;
		osk::ExecutionPointer ep;
		try {
			ColorString::ParseColor(nullptr, {}, ep, c.text, color);
			ADD_FAILURE() << "no error";
		}
		catch (const osk::Exception& e) {
			EXPECT_EQ(e.reason, c.error + c.text);
		}
	}
}

TEST(ColorStringTest, NameTableHoldsTheKeywordsAndTransparent) {
	// The 147 SVG colour keywords plus transparent; rebeccapurple, a later CSS name, is rejected
	// above.
	EXPECT_EQ(ColorString::GetNamesCount(), 148u);
}

}  // namespace
