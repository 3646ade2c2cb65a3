// Unit renders: the blob part inside a definition, the texture key, the text.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "game/backend/unit/Render.h"
#include "game/backend/unit/SpriteRender.h"
#include "support/BufferItems.h"
#include "types/Buffer.h"

namespace {

using game::backend::unit::Render;
using game::backend::unit::SpriteRender;
using test::IntItem;
using test::Item;

// Checks how a sprite render is written into a buffer and read back, and what it gives as texture
// key and text. Render::Serialize appends to the caller's buffer: the type, the file name, then
// seven integers. Render::Unserialize picks the class from the type and returns a raw pointer,
// which this helper puts in a unique_ptr so that the caller frees it. Tests with bad bytes call
// the helper too and catch what it throws.
std::unique_ptr<Render> ReadRender(const std::string& bytes) {
	types::Buffer buf(bytes);
	return std::unique_ptr<Render>(Render::Unserialize(buf));
}

// A kind the writer does not know.
class OtherRender : public Render {
public:
	// The cast forces in a type that no branch of the writer handles; -3 is then seen in the error
	// text and in the bytes.
	OtherRender()
		: Render(static_cast<render_type_t>(-3)) {}
	std::string ToString(const std::string&) const override { return ""; }
	std::string GetTextureKey() const override { return ""; }
};

TEST(RenderTest, SpriteBlobBytes) {
	const SpriteRender render("units.pcx", 2, 233, 100, 75, 53, 284, 102);
	types::Buffer buf;
	Render::Serialize(buf, &render);
	EXPECT_EQ(buf.ToString(), IntItem(0) + Item('\x04', "units.pcx") + IntItem(2) + IntItem(233) + IntItem(100) +
		IntItem(75) + IntItem(53) + IntItem(284) + IntItem(102));
}

TEST(RenderTest, RoundTripKeepsEveryField) {
	// The second case uses an empty name and values at the top of the 32-bit range, with x and y
	// one apart so that a swap would show.
	const SpriteRender cases[] = {
		{"units.pcx", 2, 233, 100, 75, 53, 284, 0},
		{"", 4294967295u, 4294967294u, 4294967295u, 1, 4294967295u, 0, 4294967295u},
	};
	for (const auto& render : cases) {
		types::Buffer buf;
		Render::Serialize(buf, &render);
		buf.WriteString("after");
		const auto read_render = ReadRender(buf.ToString());
		// The static_cast below is valid for a sprite alone, so a wrong type has to end the test
		// here.
		ASSERT_EQ(read_render->type, Render::RT_SPRITE);
		const auto* read = static_cast<const SpriteRender*>(read_render.get());
		EXPECT_EQ(read->file, render.file);
		EXPECT_EQ(read->x, render.x);
		EXPECT_EQ(read->y, render.y);
		EXPECT_EQ(read->w, render.w);
		EXPECT_EQ(read->h, render.h);
		EXPECT_EQ(read->cx, render.cx);
		EXPECT_EQ(read->cy, render.cy);
		EXPECT_EQ(read->morale_based_xshift, render.morale_based_xshift);
	}
}

TEST(RenderTest, ReaderKeepsTheLowBits) {
	// The type 0xffffffff00000000 has 32 low zero bits and so reads as a sprite; x is 0x100000002
	// and reads as 2.
	const std::string bytes = IntItem(0xffffffff00000000ull) + Item('\x04', "u.pcx") + IntItem(0x100000002ull) +
		IntItem(3) + IntItem(4) + IntItem(5) + IntItem(6) + IntItem(7) + IntItem(0xffffffffffffffffull);
	const auto render = ReadRender(bytes);
	const auto* sprite = static_cast<const SpriteRender*>(render.get());
	EXPECT_EQ(sprite->x, 2u);
	EXPECT_EQ(sprite->morale_based_xshift, 4294967295u);
}

TEST(RenderTest, UnknownTypes) {
	const OtherRender other;
	types::Buffer buf;
	try {
		Render::Serialize(buf, &other);
		ADD_FAILURE() << "written";
	} catch (const std::runtime_error& e) {
		EXPECT_STREQ(e.what(), "unknown render type on write: -3");
	}
	// The type is written before it is checked, so a throw leaves it in the buffer: -3 as 32 bits
	// is 0xfffffffd, widened with zeros.
	EXPECT_EQ(buf.ToString(), IntItem(0xfffffffdull));

	// The type is refused before the file name is looked at.
	const struct {
		uint64_t type;
		const char* error;
	} cases[] = {
		{1, "unknown render type on read: 1"},
		{0xffffffffull, "unknown render type on read: -1"},
		{0x1ffffffffull, "unknown render type on read: -1"},
	};
	// The type is cut to 32 bits and read as signed, so both 0xffffffff and 0x1ffffffff are
	// reported as -1.
	for (const auto& c : cases) {
		try {
			ReadRender(IntItem(c.type) + IntItem(5));
			ADD_FAILURE() << c.type;
		} catch (const std::runtime_error& e) {
			EXPECT_STREQ(e.what(), c.error);
		}
	}
}

TEST(RenderTest, HostileBlobs) {
	types::Buffer good;
	const SpriteRender render("units.pcx", 2, 233, 100, 75, 53, 284, 102);
	Render::Serialize(good, &render);
	const std::string bytes = good.ToString();
	// Cutting off a whole item makes the next header read fail, not a data read. The short integer
	// has the right type byte but 4 bytes of data, where a full one has 8.
	const struct {
		const char* name;
		std::string bytes;
		const char* error;
	} cases[] = {
		{"empty", "", "buffer ends prematurely (while reading header)"},
		{"type only", IntItem(0), "buffer ends prematurely (while reading header)"},
		{"last field missing", bytes.substr(0, bytes.size() - IntItem(0).size()),
			"buffer ends prematurely (while reading header)"},
		{"int for the file", IntItem(0) + IntItem(1), "unexpected type on buffer read ( "},
		{"short int", IntItem(0) + Item('\x04', "f") + Item('\x02', "1234"), "buffer read size mismatch ( "},
	};
	for (const auto& c : cases) {
		try {
			ReadRender(c.bytes);
			ADD_FAILURE() << c.name;
		} catch (const std::runtime_error& e) {
			EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << c.name << ": " << e.what();
		}
	}
}

TEST(RenderTest, TextureKey) {
	// The crop is given by its corners, both inside the sprite: 2 + 100 - 1 = 101 and 233 + 75 - 1
	// = 307. The centre and the morale shift are not in the key, so the first two cases share one.
	// A width of 0 at x 0 wraps to 4294967295.
	const struct {
		SpriteRender render;
		const char* key;
	} cases[] = {
		{{"units.pcx", 2, 233, 100, 75, 1, 2, 3}, "units.pcx:crop(2,233,101,307)"},
		{{"units.pcx", 2, 233, 100, 75, 999, 999, 0}, "units.pcx:crop(2,233,101,307)"},
		{{"a.pcx", 0, 0, 1, 1, 0, 0, 0}, "a.pcx:crop(0,0,0,0)"},
		// Unsigned arithmetic, as the view computes it.
		{{"a.pcx", 0, 4, 0, 1, 0, 0, 0}, "a.pcx:crop(0,4,4294967295,4)"},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(c.render.GetTextureKey(), c.key);
	}
}

TEST(RenderTest, TextForm) {
	const SpriteRender render("units.pcx", 2, 233, 100, 75, 53, 284, 102);
	// The first line has no indent, fields get the caller's four spaces plus four more, and the
	// closing brace gets the caller's four.
	EXPECT_EQ(render.ToString("    "),
		"SpriteRender( {\n"
		"        file: 'units.pcx'\n"
		"        x: 2\n"
		"        y: 233\n"
		"        w: 100\n"
		"        h: 75\n"
		"        cx: 53\n"
		"        cy: 284\n"
		"        morale_based_xshift: 102\n"
		"    } )");
}

}  // namespace
