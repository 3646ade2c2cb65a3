// Animation definition blobs as the view and the world snapshot decode them.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "game/backend/animation/Def.h"
#include "game/backend/animation/FramesRow.h"
#include "support/BufferItems.h"
#include "types/Buffer.h"

namespace {

namespace animation = game::backend::animation;
using game::backend::animation::FramesRow;
using test::FloatItem;
using test::IntItem;
using test::Item;

// The flash definition: 32 x 24 frames centred at (16, 12), padding 1, 8 frames in rows of 4.
FramesRow Flash() {
	return FramesRow("flash", "fx.pcx", 0, 16, 32, 24, 16, 12, 1, 8, 4, 1.0f, 0.5f, 400, "boom.wav");
}
// The part common to all definition kinds: id, kind, both scales, duration and sound file, in that
// order. The kind is a parameter so that tests can put in values the reader must refuse; 1 is the
// frames-row kind.
std::string FlashHead(uint64_t type = 1) {
	return Item('\x04', "flash") + IntItem(type) + FloatItem(1.0f) + FloatItem(0.5f) + IntItem(400) +
		Item('\x04', "boom.wav");
}
// Centres before padding, as the writer puts them.
std::string FlashTail() {
	// Ten items: the file, row_x 0 and row_y 16, the 32 x 24 size, the centre (16, 12), padding 1,
	// 8 frames and 4 per row.
	return Item('\x04', "fx.pcx") + IntItem(0) + IntItem(16) + IntItem(32) + IntItem(24) + IntItem(16) + IntItem(12) +
		IntItem(1) + IntItem(8) + IntItem(4);
}

// Unserialize returns a base pointer the caller owns. The kind is checked before the static_cast,
// and release hands the object over to the returned pointer, so it has one owner throughout.
std::unique_ptr<FramesRow> ReadFramesRow(const std::string& bytes) {
	types::Buffer buf(bytes);
	std::unique_ptr<animation::Def> def(animation::Def::Unserialize(buf));
	EXPECT_EQ(def->type, game::backend::animation::AT_FRAMES_ROW);
	return std::unique_ptr<FramesRow>(static_cast<FramesRow*>(def.release()));
}

// The scales are compared both through Def and through FramesRow. The blob carries them once, in
// the common part, yet both classes must give the value back after reading.
void ExpectSameFramesRow(const FramesRow& a, const FramesRow& b) {
	EXPECT_EQ(a.id, b.id);
	EXPECT_EQ(a.Def::scale_x, b.Def::scale_x);
	EXPECT_EQ(a.Def::scale_y, b.Def::scale_y);
	EXPECT_EQ(a.duration_ms, b.duration_ms);
	EXPECT_EQ(a.sound_file, b.sound_file);
	EXPECT_EQ(a.file, b.file);
	EXPECT_EQ(a.row_x, b.row_x);
	EXPECT_EQ(a.row_y, b.row_y);
	EXPECT_EQ(a.frame_width, b.frame_width);
	EXPECT_EQ(a.frame_height, b.frame_height);
	EXPECT_EQ(a.frame_padding, b.frame_padding);
	EXPECT_EQ(a.frame_center_x, b.frame_center_x);
	EXPECT_EQ(a.frame_center_y, b.frame_center_y);
	EXPECT_EQ(a.frames_count, b.frames_count);
	EXPECT_EQ(a.frames_per_row, b.frames_per_row);
	EXPECT_EQ(a.FramesRow::scale_x, b.FramesRow::scale_x);
	EXPECT_EQ(a.FramesRow::scale_y, b.FramesRow::scale_y);
}

// A kind the writer does not know.
class OtherAnimationDef : public animation::Def {
public:
	// The kind 0xfffffffe is -2 as a signed 32-bit number, and that is how the writer's error
	// prints it.
	OtherAnimationDef()
		: animation::Def("other", static_cast<animation::animation_type_t>(0xfffffffe), 1, 1.0f, 1.0f, "") {}
	std::string ToString(const std::string&) const override { return ""; }
};

// Bytes are put together here independently of the writer. A round trip alone would not notice a
// change made to the writer and the reader alike.
TEST(AnimationDefTest, BlobBytes) {
	const auto flash = Flash();
	EXPECT_EQ(animation::Def::Serialize(&flash).ToString(), FlashHead() + FlashTail());
}

// The second case puts fields at their limits: 65535 for those of 16 bits, 255 for the frame
// count, 0 frames per row, empty strings and a negative scale.
TEST(AnimationDefTest, RoundTrips) {
	const FramesRow cases[] = {
		Flash(),
		FramesRow("", "", 65535, 65535, 65535, 65535, 1, 2, 65535, 255, 0, -3.25f, 1e30f, 65535, ""),
	};
	for (const auto& def : cases) {
		const std::string blob = animation::Def::Serialize(&def).ToString();
		const auto read = ReadFramesRow(blob);
		ExpectSameFramesRow(*read, def);
		// Writing the object read back and comparing bytes also covers anything the field-by-field
		// comparison might leave out.
		EXPECT_EQ(animation::Def::Serialize(read.get()).ToString(), blob);
	}
}

// Integers travel as 64 bits but are stored in narrower fields, and the reader cuts them down
// without an error. Examples: 70000 becomes 4464, 65543 becomes 7, all ones becomes 65535, 300
// frames become 300 - 256 = 44, and 265 per row becomes 9. The kind keeps its low 32 bits, so
// 0xabcd00000001 is read as 1.
TEST(AnimationDefTest, ReaderKeepsTheLowBitsOfEachField) {
	// Type 1 with high bits set, a duration past 16 bits, sizes past 16 bits, 300 frames.
	const std::string head = Item('\x04', "flash") + IntItem(0xabcd00000001ull) + FloatItem(2.0f) + FloatItem(0.5f) +
		IntItem(70000) + Item('\x04', "");
	const std::string tail = Item('\x04', "fx.pcx") + IntItem(65536 + 7) + IntItem(1) + IntItem(2) + IntItem(3) +
		IntItem(4) + IntItem(5) + IntItem(0xffffffffffffffffull) + IntItem(300) + IntItem(256 + 9);
	const auto read = ReadFramesRow(head + tail);
	EXPECT_EQ(read->duration_ms, 70000 - 65536);
	EXPECT_EQ(read->row_x, 7);
	EXPECT_EQ(read->frame_center_x, 4);
	EXPECT_EQ(read->frame_center_y, 5);
	EXPECT_EQ(read->frame_padding, 65535);
	EXPECT_EQ(read->frames_count, 44);
	EXPECT_EQ(read->frames_per_row, 9);
	EXPECT_EQ(read->FramesRow::scale_x, 2.0f);
	EXPECT_EQ(read->Def::scale_x, 2.0f);
}

TEST(AnimationDefTest, UnknownTypes) {
	const OtherAnimationDef other;
	try {
		animation::Def::Serialize(&other);
		ADD_FAILURE() << "written";
	} catch (const std::runtime_error& e) {
		EXPECT_STREQ(e.what(), "unknown def type on write: -2");
	}
	const struct {
		// The kind is cut to 32 signed bits before it is compared: 0x100000000 is reported as 0
		// and 0xffffffff as -1. The tail is valid in all rows, so nothing but the kind can be the
		// cause.
		uint64_t type;
		const char* error;
	} cases[] = {
		{0, "unknown def type on read: 0"},
		{2, "unknown def type on read: 2"},
		{0x100000000ull, "unknown def type on read: 0"},
		{0xffffffffull, "unknown def type on read: -1"},
	};
	for (const auto& c : cases) {
		types::Buffer buf(FlashHead(c.type) + FlashTail());
		try {
			// Deletes the result in case the reader accepts the blob after all; the failure is
			// then reported without a leak.
			delete animation::Def::Unserialize(buf);
			ADD_FAILURE() << c.type;
		} catch (const std::runtime_error& e) {
			EXPECT_STREQ(e.what(), c.error);
		}
	}
}

TEST(AnimationDefTest, HostileBlobs) {
	const std::string good = FlashHead() + FlashTail();
	std::string swapped_tag = good;
	// An item begins with its type tag. Skipping the id item and the kind item lands on the tag of
	// the first scale, which becomes that of an integer.
	swapped_tag[Item('\x04', "flash").size() + IntItem(1).size()] = '\x02';  // the first float
	std::string bad_checksum = good;
	// Flips one bit in the last byte of the blob, inside the last item, leaving its length and tag
	// as they were.
	bad_checksum[good.size() - 1] ^= 1;
	// An integer item has the same size whatever its value, so IntItem(0).size() measures the
	// frames-per-row item at the end. Cutting exactly that much removes it whole; keeping 3 bytes
	// more leaves a header that breaks off.
	const struct {
		const char* name;
		std::string bytes;
		const char* error;
	} cases[] = {
		{"empty", "", "buffer ends prematurely (while reading header)"},
		{"common part only", FlashHead(), "buffer ends prematurely (while reading header)"},
		{"no frames per row", good.substr(0, good.size() - IntItem(0).size()),
			"buffer ends prematurely (while reading header)"},
		{"cut header", good.substr(0, good.size() - IntItem(0).size() + 3),
			"buffer ends prematurely (while reading header)"},
		{"int for a float", swapped_tag, "unexpected type on buffer read ( "},
		{"bad checksum", bad_checksum, "buffer read checksum mismatch ( "},
		{"float of 8 bytes", Item('\x04', "a") + IntItem(1) + Item('\x03', "12345678"), "buffer read size mismatch ( "},
	};
	for (const auto& c : cases) {
		types::Buffer buf(c.bytes);
		try {
			delete animation::Def::Unserialize(buf);
			ADD_FAILURE() << c.name;
		} catch (const std::runtime_error& e) {
			// Tests for a prefix: rfind from position 0 can match only at the start. Some messages
			// go on with details after the bracket, which the table leaves out.
			EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << c.name << ": " << e.what();
		}
	}
}

TEST(AnimationDefTest, TextForm) {
	// The argument is the indentation of the surrounding text. It goes before the fields and the
	// closing bracket but not before the first line, which the caller has already indented.
	EXPECT_EQ(Flash().ToString("  "),
		"FramesRow( {\n"
		"      id: 'flash'\n"
		"      file: 'fx.pcx'\n"
		"      row_x: 0\n"
		"      row_y: 16\n"
		"      frame_width: 32\n"
		"      frame_height: 24\n"
		"      frame_center_x: 16\n"
		"      frame_center_y: 12\n"
		"      frame_padding: 1\n"
		"      frames_count: 8\n"
		"      frames_per_row: 4\n"
		"      scale_x: 1.000000\n"
		"      scale_y: 0.500000\n"
		"      duration_ms: 400\n"
		"      sound_file: 'boom.wav'\n"
		"  } )");
}

}  // namespace
