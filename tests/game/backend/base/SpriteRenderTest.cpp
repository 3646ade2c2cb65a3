// The sprite record of facilities, pops and production choices: built from a
// script object, written inline into its carrier's blob, shown and keyed.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "game/backend/base/SpriteRender.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/context/GlobalContext.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "osk/value/ValueRef.h"
#include "support/BufferItems.h"
#include "support/ScriptWorld.h"
#include "types/Buffer.h"

namespace {

using game::backend::base::sprite_render_t;
using osk::Value;
namespace value = osk::value;
using test::IntItem;
using test::Item;

// Takes the sprite record through its conversions: from script properties with their error
// messages, to and from blob bytes, and into the indented text and the texture key. Coordinates
// and sizes are 16 bits wide, so several tests feed wider numbers and expect the low bits to
// remain. Expected records are built by a plain helper and compared as a whole, which covers all
// five fields at once. The script tests run inside the fixture's world, while the hostile blob and
// text tests need none.
sprite_render_t Make(const std::string& file, uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
	sprite_render_t render;
	render.file = file;
	render.x = x;
	render.y = y;
	render.w = w;
	render.h = h;
	return render;
}

class SpriteRenderTest : public ::testing::Test {
protected:
	SpriteRenderTest() {
		m_world.Run([&]() {
			m_global = new osk::context::GlobalContext(m_world.GetOSK(), "");
			m_world.Keep(m_global);
		});
	}

	gc::Space* S() const { return m_world.GetSpace(); }
	Value* Str(const std::string& text) { return new value::String(S(), text); }
	Value* Int(int64_t number) { return new value::Int(S(), number); }
	// A valid facility sprite with the given properties replaced; null removes one.
	value::Object::properties_t Props(const value::Object::properties_t& changes = {}) {
		// The "other" property belongs to no field; its presence shows that FromObject passes over
		// properties it does not use.
		value::Object::properties_t props = {
			{"type", Str("sprite")}, {"file", Str("facs/fac.pcx")}, {"x", Int(397)}, {"y", Int(43)},
			{"w", Int(20)}, {"h", Int(20)}, {"other", new value::Float(S(), 1.5f)}};
		for (const auto& [key, change] : changes) {
			if (change) {
				// Replaces an existing property or adds a new one.
				props[key] = change;
			} else {
				props.erase(key);
			}
		}
		return props;
	}
	// Hands over the fixture's source position, which the error test expects to find again in the
	// exception.
	sprite_render_t From(const value::Object::properties_t& props) {
		return sprite_render_t::FromObject(S(), m_global, m_si, m_ep, props);
	}

	test::ScriptWorld m_world;
	osk::context::GlobalContext* m_global = nullptr;
	osk::si_t m_si = {"facilities.osk", {12, 3}, {12, 9}};
	osk::ExecutionPointer m_ep;
};

// In the second record 70000 - 65536 = 4464, -1 becomes 65535, and the 65536 behind the reference
// becomes 0. The height is not changed and stays 20.
TEST_F(SpriteRenderTest, FromObjectTakesTheFiveFields) {
	m_world.Run([&]() {
		EXPECT_EQ(From(Props()), Make("facs/fac.pcx", 397, 43, 20, 20));
		// Numbers keep their low 16 bits; an empty file is fine; references count as what they stand for.
		EXPECT_EQ(From(Props({{"x", Int(70000)}, {"y", Int(-1)}, {"file", Str("")},
					  {"w", new value::ValueRef(S(), Int(65536))}})),
			Make("", 4464, 65535, 0, 20));
	});
}

TEST_F(SpriteRenderTest, FromObjectErrors) {
	m_world.Run([&]() {
		// The rows also fix the order of the checks: type comes before everything else, and with
		// both file and x missing it is file that gets reported. The type must match exactly,
		// including case, and a Float is refused for x even when it holds a whole number.
		const struct {
			value::Object::properties_t props;
			std::string reason;
		} cases[] = {
			{{}, "Property 'type' is expected but not found"},
			{Props({{"type", nullptr}}), "Property 'type' is expected but not found"},
			{Props({{"type", Int(1)}}), "Property 'type' is expected to be String, found: Int"},
			{Props({{"type", Str("Sprite")}}), "Only sprite facilities are supported for now"},
			{Props({{"type", Str("sprites")}}), "Only sprite facilities are supported for now"},
			{Props({{"type", Str("sprite")}, {"file", nullptr}, {"x", nullptr}}),
				"Property 'file' is expected but not found"},
			{Props({{"file", new value::Undefined(S())}}), "Property 'file' is expected to be String, found: Undefined"},
			{Props({{"x", new value::Float(S(), 3.0f)}}), "Property 'x' is expected to be Int, found: Float"},
			{Props({{"y", Str("1")}}), "Property 'y' is expected to be Int, found: String"},
			{Props({{"w", new value::ValueRef(S(), Str("1"))}}), "Property 'w' is expected to be Int, found: String"},
			{Props({{"h", nullptr}}), "Property 'h' is expected but not found"},
		};
		for (const auto& c : cases) {
			try {
				From(c.props);
				ADD_FAILURE() << c.reason << ": built";
			} catch (const osk::Exception& e) {
				EXPECT_EQ(e.error_class, "OSKInvalidCall");
				EXPECT_EQ(e.reason, c.reason);
				EXPECT_EQ(e.si.file, "facilities.osk");
				EXPECT_EQ(e.si.from.line, 12u);
			}
		}
	});
}

TEST_F(SpriteRenderTest, BlobBytesAndRoundTrip) {
	const auto render = Make("interface.pcx", 397, 43, 20, 20);
	types::Buffer buf;
	// A value before and one after the sprite show that it is written in line: its five items sit
	// between them with no wrapper or length around them.
	buf.WriteBool(true);
	render.Serialize(buf);
	buf.WriteString("after");
	EXPECT_EQ(buf.ToString(), Item('\x01', "\x01") + Item('\x04', "interface.pcx") + IntItem(397) + IntItem(43) +
		IntItem(20) + IntItem(20) + Item('\x04', "after"));

	// The second record tries the limits: an empty file name and the smallest and largest 16-bit
	// numbers.
	for (const auto& written : {render, Make("", 65535, 0, 65535, 1)}) {
		types::Buffer out;
		written.Serialize(out);
		types::Buffer in(out.ToString());
		EXPECT_EQ(sprite_render_t::Unserialize(in), written);
		EXPECT_EQ(in.GetRemaining(), 0u);
	}
}

TEST(SpriteRenderBlobTest, ReaderKeepsLowBitsAndRefusesHostileBlobs) {
	{
		// Only the low 16 bits of each number survive: 65536 gives 0, all bits set gives 65535,
		// and 0x10002 gives 2.
		types::Buffer buf(Item('\x04', "f") + IntItem(65536) + IntItem(0xffffffffffffffffull) + IntItem(1) +
			IntItem(0x10002));
		EXPECT_EQ(sprite_render_t::Unserialize(buf), Make("f", 0, 65535, 1, 2));
	}
	const std::string good = Item('\x04', "f") + IntItem(1) + IntItem(2) + IntItem(3) + IntItem(4);
	std::string bad_checksum = good;
	// Flips one bit in the last byte and leaves all earlier bytes as they were, so reading gets as
	// far as the final item and fails on its checksum.
	bad_checksum[good.size() - 1] ^= 0x40;
	// The "no height" row cuts off exactly one integer item, so the blob ends on an item boundary
	// and the failure comes while reading the next header.
	const struct {
		const char* name;
		std::string bytes;
		const char* error;
	} cases[] = {
		{"empty", "", "buffer ends prematurely (while reading header)"},
		{"no height", good.substr(0, good.size() - IntItem(0).size()), "buffer ends prematurely (while reading header)"},
		{"int first", IntItem(1) + good, "unexpected type on buffer read ( "},
		{"float for x", Item('\x04', "f") + Item('\x03', "abcd"), "unexpected type on buffer read ( "},
		{"bad checksum", bad_checksum, "buffer read checksum mismatch ( "},
	};
	for (const auto& c : cases) {
		types::Buffer buf(c.bytes);
		try {
			sprite_render_t::Unserialize(buf);
			ADD_FAILURE() << c.name;
		} catch (const std::runtime_error& e) {
			// Passes when the message begins with the expected text; the messages that end in an
			// open bracket go on with details that are not compared.
			EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << c.name << ": " << e.what();
		}
	}
}

TEST(SpriteRenderTextTest, TextAndTextureKey) {
	// The given prefix of two spaces is followed by four more, and the sizes are labelled width
	// and height, not w and h.
	EXPECT_EQ(Make("interface.pcx", 397, 43, 20, 20).ToString("  "),
		"      file: 'interface.pcx'\n"
		"      x: 397\n"
		"      y: 43\n"
		"      width: 20\n"
		"      height: 20\n");
	// The key ends with the last pixel, position + size - 1: 397 + 20 - 1 = 416. The sum must not
	// wrap at 16 bits or lose its sign: a width of 0 at x 0 gives -1, and 65535 + 65535 - 1 gives
	// 131069.
	const struct {
		sprite_render_t render;
		const char* key;
	} cases[] = {
		{Make("interface.pcx", 397, 43, 20, 20), "interface.pcx:crop(397,43,416,62)"},
		{Make("", 1, 2, 3, 4), ":crop(1,2,3,5)"},
		{Make("a.pcx", 0, 5, 0, 1), "a.pcx:crop(0,5,-1,5)"},
		{Make("a.pcx", 65535, 65535, 65535, 65535), "a.pcx:crop(65535,65535,131069,131069)"},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(c.render.GetTextureKey(), c.key);
	}
}

}  // namespace
