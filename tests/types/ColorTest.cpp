#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "types/Color.h"

namespace {

using types::Color;

void ExpectChannels(const Color& c, float r, float g, float b, float a) {
	const auto& v = c.GetValue();
	EXPECT_EQ(v.r, r) << c.ToString();
	EXPECT_EQ(v.g, g) << c.ToString();
	EXPECT_EQ(v.b, b) << c.ToString();
	EXPECT_EQ(v.a, a) << c.ToString();
}

TEST(ColorTest, Constructors) {
	ExpectChannels(Color(), 0, 0, 0, 0);
	ExpectChannels(Color(0.1f, 0.2f, 0.3f, 0.4f), 0.1f, 0.2f, 0.3f, 0.4f);
	ExpectChannels(Color(0.1f, 0.2f, 0.3f), 0.1f, 0.2f, 0.3f, 1.0f);
	ExpectChannels(Color(Color::rgba_t(2.0f, -1.0f, 0.5f, 0.0f)), 2.0f, -1.0f, 0.5f, 0.0f);
	// Bytes divide by 255 in single precision: 255 is exactly 1.0, and the byte
	// forms match the packed form for the same bytes.
	using uc = unsigned char;
	ExpectChannels(Color(uc(255), uc(0), uc(51)), 1.0f, 0.0f, 51 / 255.0f, 1.0f);
	ExpectChannels(Color(uc(1), uc(2), uc(3), uc(4)), 1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 4 / 255.0f);
	EXPECT_EQ(Color(uc(1), uc(2), uc(3), uc(4)), Color::FromRGBA(0x04030201));
}

TEST(ColorTest, PackedForms) {
	// Packed values read most significant byte first: alpha, blue, green, red.
	EXPECT_EQ(Color(1.0f, 1.0f, 1.0f, 1.0f).GetRGBA(), 0xFFFFFFFFu);
	EXPECT_EQ(Color(1.0f, 0.0f, 0.0f, 1.0f).GetRGBA(), 0xFF0000FFu);
	EXPECT_EQ(Color().GetRGBA(), 0u);
	EXPECT_EQ(Color::RGB(255, 0, 0), 0xFF0000FFu);
	EXPECT_EQ(Color::RGBA(1, 2, 3, 4), 0x04030201u);

	ExpectChannels(Color::FromRGBA(0xFF0000FF), 1.0f, 0.0f, 0.0f, 1.0f);
	const float half = 128 / 255.0f;
	ExpectChannels(Color::FromRGBA(0x80808080), half, half, half, half);
	Color::rgba_t value;
	Color::RGBAToValue(0x01FF8000, value);
	ExpectChannels(Color(value), 0.0f, 128 / 255.0f, 1.0f, 1 / 255.0f);

	// In memory the packed value is the bytes r, g, b, a of an RGBA pixel.
	const uint32_t packed = Color(1.0f, 0.0f, 0.2f, 0.6f).GetRGBA();
	unsigned char bytes[4];
	std::memcpy(bytes, &packed, 4);
	if constexpr (std::endian::native == std::endian::little) {
		EXPECT_EQ(bytes[0], 255);
		EXPECT_EQ(bytes[1], 0);
		EXPECT_EQ(bytes[2], 51);
		EXPECT_EQ(bytes[3], 153);
	}
}

TEST(ColorTest, TruncatedAndClampedConversions) {
	// GetRGBA truncates and keeps the low 8 bits; ValueToRGBA counts a channel
	// above 1.0 as 1.0 and clamps nothing below.
	struct Case {
		Color::rgba_t value;
		uint32_t truncated;
		uint32_t clamped;
	};
	const float inf = std::numeric_limits<float>::infinity();
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const Case cases[] = {
		{ { 2.0f, 0.5f, 0.0f, 1.0f }, 0xFF007FFE, 0xFF007FFF },
		{ { 0.999f, 0.5f, 1.0f, 0.0f }, 0x00FF7FFE, 0x00FF7FFE },
		// -0.5 * 255 = -127.5, truncated to -127, whose low byte is 0x81.
		{ { -0.5f, 0.0f, 0.0f, 0.0f }, 0x00000081, 0x00000081 },
		{ { 1.5f, 1.0f, 0.0f, 1.0f }, 0xFF00FF7E, 0xFF00FFFF },
		// Products too large for an integer have a low byte of 0, like NaN.
		{ { 1e20f, -1e20f, inf, nan }, 0x00000000, 0x00FF00FF },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(Color(c.value).ToString());
		EXPECT_EQ(Color(c.value).GetRGBA(), c.truncated);
		uint32_t out = 0;
		EXPECT_EQ(Color::ValueToRGBA(c.value, out), c.clamped);
		EXPECT_EQ(out, c.clamped);
	}
}

TEST(ColorTest, ArithmeticLeavesAlphaToTheFactors) {
	const Color c(0.2f, 0.4f, 0.6f, 0.5f);
	ExpectChannels(c * 2.0f, 0.2f * 2, 0.4f * 2, 0.6f * 2, 0.5f);
	ExpectChannels(c / 2.0f, 0.1f, 0.2f, 0.3f, 0.5f);
	ExpectChannels(c * Color(0.5f, 0.5f, 2.0f, 0.5f), 0.1f, 0.2f, 1.2f, 0.25f);
	ExpectChannels(c, 0.2f, 0.4f, 0.6f, 0.5f);
	const Color inf = Color(1.0f, 0.0f, -1.0f, 1.0f) / 0.0f;
	EXPECT_TRUE(std::isinf(inf.GetValue().r));
	EXPECT_TRUE(std::isnan(inf.GetValue().g));
}

TEST(ColorTest, SetCompareAndText) {
	Color c;
	c.Set(0.0f, 0.5f, 1.0f, 1.0f);
	EXPECT_EQ(c.ToString(), "{0.000000:0.500000:1.000000:1.000000}");
	EXPECT_EQ(Color(1.0f, 1.0f, 1.0f).ToString(), "{1.000000:1.000000:1.000000:1.000000}");
	// Nothing clamps the channels, so the text must hold the widest floats whole.
	const float lowest = std::numeric_limits<float>::lowest();
	const std::string widest = "-340282346638528859811704183484516925440.000000";
	EXPECT_EQ(Color(lowest, lowest, lowest, lowest).ToString(),
		"{" + widest + ":" + widest + ":" + widest + ":" + widest + "}");

	Color d;
	d.Set(c);
	EXPECT_EQ(d, c);
	d.Set(Color::rgba_t(0.0f, 0.5f, 1.0f, 0.9f));
	EXPECT_NE(d, c);
	EXPECT_EQ(d.AsRGBA().a, 0.9f);

	const Color nan(std::nanf(""), 0.0f, 0.0f, 0.0f);
	EXPECT_NE(nan, nan);
}

}  // namespace
