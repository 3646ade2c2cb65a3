#pragma once

#include <cstdint>
#include <string>

#include "osk/Wrappable.h"

namespace types {

// Four single-precision channels, nominally 0.0 to 1.0; nothing clamps them.
// The packed 32-bit form has red in bits 0-7 and alpha in bits 24-31, which in
// memory is the byte order of an RGBA pixel.
//
// Scripts see a colour as a plain object of class "Color" with the Float
// properties "r", "g", "b" and "a". Copying a colour copies the channels only:
// the script side of each colour stays its own.
class Color : public osk::Wrappable {
public:
	struct rgba_t {
		float r;
		float g;
		float b;
		float a;

		constexpr rgba_t()
			: r(0.0f)
			, g(0.0f)
			, b(0.0f)
			, a(0.0f) {}
		constexpr rgba_t(float r_, float g_, float b_, float a_)
			: r(r_)
			, g(g_)
			, b(b_)
			, a(a_) {}
	};

	Color() = default;
	Color(float r, float g, float b, float a);
	Color(float r, float g, float b);
	Color(const rgba_t& value);
	// Bytes are divided by 255 in single precision, so 255 gives exactly 1.0.
	Color(unsigned char r, unsigned char g, unsigned char b);
	Color(unsigned char r, unsigned char g, unsigned char b, unsigned char a);

	static Color FromRGBA(uint32_t rgba);

	const rgba_t& GetValue() const { return m_value; }
	const rgba_t& AsRGBA() const { return m_value; }

	void Set(const Color& other);
	void Set(float r, float g, float b, float a);
	void Set(const rgba_t& value);

	// A NaN channel makes colours unequal.
	bool operator==(const Color& other) const;
	bool operator!=(const Color& other) const { return !(*this == other); }

	// Alpha is not scaled by a factor.
	Color operator*(float factor) const;
	Color operator/(float divisor) const;
	// All four channels, alpha too: tints texture pixels.
	Color operator*(const Color& other) const;

	// Each channel times 255, truncated toward zero, low 8 bits; no clamping.
	uint32_t GetRGBA() const;
	// Like GetRGBA, except that a channel above 1.0 counts as 1.0.
	static uint32_t ValueToRGBA(const rgba_t& value, uint32_t& rgba);
	static void RGBAToValue(const uint32_t& rgba, rgba_t& value);
	static uint32_t RGBA(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
	static uint32_t RGB(unsigned char r, unsigned char g, unsigned char b);

	// "{r:g:b:a}", each with "%f".
	std::string ToString() const;

	// A new plain object holding copies of the channels; it is not linked to
	// this colour, so changing one leaves the other alone.
	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;
	// From an object with the four channels (through references): each a
	// Float, or an Int taken as a float. A missing one throws
	// std::out_of_range ("map::at"); another kind of value, or a value that is
	// no object, an "OSKTypeError" ValueError.
	static Color Unwrap(osk::Value* value);

private:
	rgba_t m_value;
};

}  // namespace types
