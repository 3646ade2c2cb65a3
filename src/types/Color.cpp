/*
 * Converts colours between float channels, bytes, packed 32-bit words and script objects. Packing
 * runs each channel through ChannelToByte and joins the results in Pack, while unpacking splits
 * the word into bytes and divides each by 255. Wrap and Unwrap are the script side and must agree
 * on the four property names. The arithmetic does not clamp, so channels outside 0.0 to 1.0
 * survive until packing, where GetRGBA wraps them and ValueToRGBA first caps the upper end.
 */
#include "types/Color.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "osk/ValueError.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"

namespace types {

namespace {

constexpr float ByteToChannel(unsigned char byte) {
	return static_cast<float>(byte) / 255.0f;
}

// The low 8 bits of channel * 255 truncated toward zero. Converting a float
// outside the integer range is undefined, so large products are handled by
// hand: from 2^31 on every float is a multiple of 256, whose low byte is 0.
// NaN gives 0 as well.
inline uint32_t ChannelToByte(float channel) {
	// 0.5 gives 127.5 and so 127; 2.0 gives 510, whose low byte is 254; -0.5 gives -127, whose low
	// byte is 129.
	const float product = channel * 255.0f;
	// Negated so that NaN, which fails every less-than test, returns here instead of reaching the
	// cast.
	if (!(std::fabs(product) < 2147483648.0f)) {
		return 0;
	}
	// The signed step comes first because converting a negative float straight to unsigned is
	// undefined; from int32_t it wraps modulo 2^32.
	return static_cast<uint32_t>(static_cast<int32_t>(product)) & 0xffu;
}

// Each argument must already be 0 to 255, since higher bits would spill into the next channel.
inline uint32_t Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
	return r | (g << 8) | (b << 16) | (a << 24);
}

// Negative and NaN channels pass through unchanged, so they pack just as they do in GetRGBA.
inline float ClampAbove(float channel) {
	return channel > 1.0f ? 1.0f : channel;
}

}  // namespace

Color::Color(float r, float g, float b, float a)
	: m_value(r, g, b, a) {}

Color::Color(float r, float g, float b)
	: m_value(r, g, b, 1.0f) {}

Color::Color(const rgba_t& value)
	: m_value(value) {}

Color::Color(unsigned char r, unsigned char g, unsigned char b)
	: m_value(ByteToChannel(r), ByteToChannel(g), ByteToChannel(b), 1.0f) {}

Color::Color(unsigned char r, unsigned char g, unsigned char b, unsigned char a)
	: m_value(ByteToChannel(r), ByteToChannel(g), ByteToChannel(b), ByteToChannel(a)) {}

Color Color::FromRGBA(uint32_t rgba) {
	Color result;
	RGBAToValue(rgba, result.m_value);
	return result;
}

void Color::Set(const Color& other) {
	m_value = other.m_value;
}

void Color::Set(float r, float g, float b, float a) {
	m_value = rgba_t(r, g, b, a);
}

void Color::Set(const rgba_t& value) {
	m_value = value;
}

bool Color::operator==(const Color& other) const {
	return m_value.r == other.m_value.r && m_value.g == other.m_value.g &&
		m_value.b == other.m_value.b && m_value.a == other.m_value.a;
}

Color Color::operator*(float factor) const {
	return { m_value.r * factor, m_value.g * factor, m_value.b * factor, m_value.a };
}

// A zero divisor gives infinities, or NaN for a zero channel. GetRGBA packs both as 0, but
// ValueToRGBA turns positive infinity into 255.
Color Color::operator/(float divisor) const {
	return { m_value.r / divisor, m_value.g / divisor, m_value.b / divisor, m_value.a };
}

Color Color::operator*(const Color& other) const {
	return { m_value.r * other.m_value.r, m_value.g * other.m_value.g, m_value.b * other.m_value.b,
		m_value.a * other.m_value.a };
}

uint32_t Color::GetRGBA() const {
	return Pack(ChannelToByte(m_value.r), ChannelToByte(m_value.g), ChannelToByte(m_value.b),
		ChannelToByte(m_value.a));
}

uint32_t Color::ValueToRGBA(const rgba_t& value, uint32_t& rgba) {
	// A channel of 2.0 becomes 255 here, where GetRGBA would give 254.
	rgba = Pack(ChannelToByte(ClampAbove(value.r)), ChannelToByte(ClampAbove(value.g)),
		ChannelToByte(ClampAbove(value.b)), ChannelToByte(ClampAbove(value.a)));
	return rgba;
}

void Color::RGBAToValue(const uint32_t& rgba, rgba_t& value) {
	value = rgba_t(ByteToChannel(static_cast<unsigned char>(rgba)),
		ByteToChannel(static_cast<unsigned char>(rgba >> 8)),
		ByteToChannel(static_cast<unsigned char>(rgba >> 16)),
		ByteToChannel(static_cast<unsigned char>(rgba >> 24)));
}

uint32_t Color::RGBA(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
	return Pack(r, g, b, a);
}

uint32_t Color::RGB(unsigned char r, unsigned char g, unsigned char b) {
	// RGB(1, 2, 3) gives 0xFF030201, which is opaque.
	return Pack(r, g, b, 255);
}

std::string Color::ToString() const {
	// Room for four channels of the widest float ("%f" of -FLT_MAX takes 47
	// characters) and the five delimiters.
	char buf[256];
	std::snprintf(buf, sizeof(buf), "{%f:%f:%f:%f}", static_cast<double>(m_value.r),
		static_cast<double>(m_value.g), static_cast<double>(m_value.b), static_cast<double>(m_value.a));
	return buf;
}

namespace {

const std::string COLOR = "Color";

// Looked up alone: the object may hold any number of other properties.
float ChannelOf(const osk::value::Object* object, const std::string& name) {
	const osk::Value* property = object->Find(name);
	if (!property) {
		throw std::out_of_range("map::at");
	}
	// The type is tested after Deref, so a property holding a reference is judged by the value it
	// leads to.
	const osk::Value* value = property->Deref();
	switch (value->type) {
		case osk::Value::T_FLOAT:
			return static_cast<const osk::value::Float*>(value)->value;
		case osk::Value::T_INT:
			return static_cast<float>(static_cast<const osk::value::Int*>(value)->value);
		default:
			throw osk::ValueError(
				osk::EC_TYPE, "Color channel '" + name + "' is expected to be Float, found: " + value->GetTypeString());
	}
}

}  // namespace

osk::Value* Color::Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	return new osk::value::Object(
		space, ctx, si, ep,
		{
			{ "r", new osk::value::Float(space, m_value.r) },
			{ "g", new osk::value::Float(space, m_value.g) },
			{ "b", new osk::value::Float(space, m_value.b) },
			{ "a", new osk::value::Float(space, m_value.a) },
		},
		COLOR);
}

Color Color::Unwrap(osk::Value* value) {
	const osk::Value* object = value->Deref();
	// Just the value's type is tested, not its class name, so an object of another class with the
	// four channels is accepted too.
	if (object->type != osk::Value::T_OBJECT) {
		throw osk::ValueError(osk::EC_TYPE, "Expected Color object, found: " + object->GetTypeString());
	}
	const auto* properties = static_cast<const osk::value::Object*>(object);
	// C++ leaves the order of these calls open, so with several bad channels the one reported may
	// vary.
	return Color(
		ChannelOf(properties, "r"), ChannelOf(properties, "g"), ChannelOf(properties, "b"), ChannelOf(properties, "a"));
}

}  // namespace types
