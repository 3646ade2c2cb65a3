/*
 * Checks the binary item format of Buffer from both sides: the exact bytes written, the values
 * read back, and the error text for each kind of damaged input. Bytes and Hex build and print byte
 * strings, and ErrorOf turns a thrown error into text that can be compared, so most tests are
 * short tables or write-then-read sequences. Reading must follow the order of writing, because
 * each read names the type it expects at the current position. Further tests cover growth, the
 * 32-bit size limit and copying. Node, with the tree from MakeTree, drives the same format through
 * nested Serializable objects.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "types/Buffer.h"
#include "types/Color.h"
#include "types/Serializable.h"
#include "types/Vec2.h"
#include "types/Vec3.h"

namespace {

using types::Buffer;
using types::Color;
using types::Vec2;
using types::Vec3;

// Takes ints so that values such as 0xFF can stand in a braced list without a cast; each is cut to
// one char. Zero bytes are kept, since the string is built by push_back and not from a C string.
std::string Bytes(std::initializer_list<int> bytes) {
	std::string s;
	for (int b : bytes) {
		s.push_back(static_cast<char>(b));
	}
	return s;
}

// Gives two digits per byte with single blanks between, so Bytes({ 4, 255 }) becomes "04 FF". The
// loop variable is unsigned char because a negative char would index outside the digits.
std::string Hex(const std::string& s) {
	static const char digits[] = "0123456789ABCDEF";
	std::string out;
	for (unsigned char c : s) {
		if (!out.empty()) out += ' ';
		out += digits[c >> 4];
		out += digits[c & 15];
	}
	return out;
}

// Only std::runtime_error is turned into text; another exception type passes through and fails the
// test. A call that throws nothing gives "(no error)", which equals none of the expected messages.
std::string ErrorOf(const std::function<void()>& f) {
	try {
		f();
	} catch (const std::runtime_error& e) {
		return e.what();
	}
	return "(no error)";
}

// A record with a list of members of its own kind, each nested as the bytes of
// its own buffer in a String item.
class Node : public types::Serializable {
	TORVIN_CLASS(types::Serializable, "Node")

public:
	int64_t id = 0;
	std::string name;
	Color color;
	Vec2<unsigned int> position;
	// A std::vector may be declared here although Node is still incomplete at this point, which
	// C++ allows since C++17.
	std::vector<Node> children;

	// The order of the writes is the format: Unserialize has to read the same types in the same
	// order. The number of children goes ahead of them, because nothing else marks where the list
	// ends.
	Buffer Serialize() const override {
		Buffer buf;
		buf.WriteInt(id);
		buf.WriteString(name);
		buf.WriteColor(color);
		buf.WriteVec2u(position);
		buf.WriteInt(static_cast<int64_t>(children.size()));
		for (const auto& child : children) {
			// Wrapping a child's whole output in one String item gives it its own length and
			// checksum, so the reader can take it out in one piece.
			buf.WriteString(child.Serialize().ToString());
		}
		return buf;
	}

	void Unserialize(Buffer& buf) override {
		id = buf.ReadInt();
		name = buf.ReadString();
		buf.ReadColor(color);
		position = buf.ReadVec2u();
		const int64_t count = buf.ReadInt();
		// Each member takes at least one item's overhead.
		if (count < 0 || count > buf.GetRemaining() / Buffer::kItemOverhead) {
			throw std::runtime_error("bad member count");
		}
		// Replaces whatever the node held, so filling a used node leaves no old children behind.
		// It runs after the count check, which keeps a forged count from causing a huge
		// allocation.
		children.assign(static_cast<size_t>(count), Node());
		for (auto& child : children) {
			// The nested buffer has its own read position starting at 0, while the outer one has
			// already moved past the child's whole item.
			Buffer nested(buf.ReadString());
			child.Unserialize(nested);
		}
	}
};

// An item is a tag byte, a 32-bit size with the lowest byte first, the data, and one checksum byte
// that is the XOR of the data bytes. For "ab" that is 4, then 2 0 0 0, then 0x61 0x62, then 0x61 ^
// 0x62 = 0x03. Empty data gives checksum 0, so the smallest item has 6 bytes.
TEST(BufferTest, ItemsHaveTheirExactBytes) {
	struct Case {
		const char* what;
		std::function<void(Buffer&)> write;
		std::string bytes;
	};
	const Case cases[] = {
		{ "true", [](Buffer& b) { b.WriteBool(true); }, Bytes({ 1, 1, 0, 0, 0, 1, 1 }) },
		{ "false", [](Buffer& b) { b.WriteBool(false); }, Bytes({ 1, 1, 0, 0, 0, 0, 0 }) },
		{ "int 1", [](Buffer& b) { b.WriteInt(1); }, Bytes({ 2, 8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1 }) },
		{ "int -1", [](Buffer& b) { b.WriteInt(-1); },
			Bytes({ 2, 8, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0 }) },
		{ "int min", [](Buffer& b) { b.WriteInt(std::numeric_limits<int64_t>::min()); },
			Bytes({ 2, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x80 }) },
		{ "empty string", [](Buffer& b) { b.WriteString(""); }, Bytes({ 4, 0, 0, 0, 0, 0 }) },
		{ "string", [](Buffer& b) { b.WriteString("ab"); }, Bytes({ 4, 2, 0, 0, 0, 0x61, 0x62, 0x03 }) },
		{ "float", [](Buffer& b) { b.WriteFloat(1.0f); }, Bytes({ 3, 4, 0, 0, 0, 0, 0, 0x80, 0x3F, 0xBF }) },
		{ "vec2u", [](Buffer& b) { b.WriteVec2u({ 80, 40 }); },
			Bytes({ 5, 8, 0, 0, 0, 0x50, 0, 0, 0, 0x28, 0, 0, 0, 0x78 }) },
		{ "vec2f", [](Buffer& b) { b.WriteVec2f({ 1.0f, -2.0f }); },
			Bytes({ 6, 8, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0, 0x7F }) },
		{ "vec3", [](Buffer& b) { b.WriteVec3({ 1.0f, 2.0f, -0.5f }); },
			Bytes({ 7, 12, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0, 0xBF, 0x40 }) },
		{ "color", [](Buffer& b) { b.WriteColor(Color(1.0f, 0.0f, 0.5f, 1.0f)); },
			Bytes({ 8, 16, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0, 0, 0x80, 0x3F, 0x3F }) },
		{ "data", [](Buffer& b) { const unsigned char d[] = { 0xDE, 0xAD }; b.WriteData(d, 2); },
			Bytes({ 9, 2, 0, 0, 0, 0xDE, 0xAD, 0x73 }) },
		{ "empty data", [](Buffer& b) { b.WriteData(nullptr, 0); }, Bytes({ 9, 0, 0, 0, 0, 0 }) },
	};
	// Each case gets a fresh buffer, so the expected bytes are the buffer's whole content and not
	// just its tail.
	for (const auto& c : cases) {
		Buffer buf;
		c.write(buf);
		EXPECT_EQ(Hex(buf.ToString()), Hex(c.bytes)) << c.what;
	}

	// Items lie end to end with nothing between them.
	Buffer both;
	both.WriteBool(true);
	both.WriteString("");
	EXPECT_EQ(Hex(both.ToString()), Hex(Bytes({ 1, 1, 0, 0, 0, 1, 1, 4, 0, 0, 0, 0, 0 })));
}

TEST(BufferTest, EveryItemReadsBackUnchanged) {
	const float nan_bits = std::bit_cast<float>(0x7FC01234u);
	const unsigned char data[] = { 0, 1, 2, 0xFF, 0x80 };
	Buffer buf;
	buf.WriteBool(true);
	buf.WriteBool(false);
	buf.WriteInt(std::numeric_limits<int64_t>::min());
	buf.WriteInt(std::numeric_limits<int64_t>::max());
	buf.WriteFloat(-0.0f);
	buf.WriteFloat(nan_bits);
	// The length is passed explicitly, since the zero byte would otherwise end the string after
	// "a".
	buf.WriteString(std::string("a\0b\xff", 4));
	buf.WriteString("");
	buf.WriteVec2u({ 0, 4294967295u });
	buf.WriteVec2f({ 0.25f, -1e30f });
	buf.WriteVec3({ 1.0f, -2.0f, 3.5f });
	buf.WriteColor(Color(2.0f, -1.0f, 0.5f, 0.0f));
	buf.WriteData(data, sizeof(data));
	buf.WriteData(nullptr, 0);
	buf.WriteData(data, 3);

	Buffer in(buf.ToString());
	EXPECT_TRUE(in.ReadBool());
	EXPECT_FALSE(in.ReadBool());
	EXPECT_EQ(in.ReadInt(), std::numeric_limits<int64_t>::min());
	EXPECT_EQ(in.ReadInt(), std::numeric_limits<int64_t>::max());
	// Compared as bits, because -0.0f == 0.0f holds and a NaN is not equal even to itself; a float
	// comparison would miss a lost sign and reject a correct NaN.
	EXPECT_EQ(std::bit_cast<uint32_t>(in.ReadFloat()), 0x80000000u);
	EXPECT_EQ(std::bit_cast<uint32_t>(in.ReadFloat()), 0x7FC01234u);
	EXPECT_EQ(in.ReadString(), std::string("a\0b\xff", 4));
	EXPECT_EQ(in.ReadString(), "");
	EXPECT_EQ(in.ReadVec2u(), Vec2<unsigned int>(0, 4294967295u));
	EXPECT_EQ(in.ReadVec2f(), Vec2<float>(0.25f, -1e30f));
	EXPECT_EQ(in.ReadVec3(), Vec3(1.0f, -2.0f, 3.5f));
	Color color;
	in.ReadColor(color);
	EXPECT_EQ(color, Color(2.0f, -1.0f, 0.5f, 0.0f));
	// Starts at a value no block here has, so the check below shows that ReadData really stored
	// the size.
	uint32_t size = 99;
	const auto block = in.ReadData(&size);
	ASSERT_EQ(size, sizeof(data));
	EXPECT_EQ(std::memcmp(block.get(), data, sizeof(data)), 0);
	// An empty block comes back as a null pointer with size 0, so callers must go by the size
	// before touching the data.
	EXPECT_EQ(in.ReadData(&size), nullptr);
	EXPECT_EQ(size, 0u);
	unsigned char into[3] = {};
	in.ReadData(into, 3);
	EXPECT_EQ(std::memcmp(into, data, 3), 0);
	EXPECT_EQ(in.GetRemaining(), 0u);

	// Any non-zero byte is true.
	Buffer seven(Bytes({ 1, 1, 0, 0, 0, 7, 7 }));
	EXPECT_TRUE(seven.ReadBool());
}

TEST(BufferTest, ReaderErrorsCarryTheirNumbers) {
	const std::string int_one = Bytes({ 2, 8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1 });
	std::string changed_data = int_one;
	// Index 0 is the tag, 1 to 4 the size, 5 the lowest data byte and 13 the checksum. With 3 in
	// the data the computed checksum is 3 against the stored 1.
	changed_data[5] = 3;
	std::string changed_sum = int_one;
	changed_sum[13] = 0x10;
	const std::string float_cut = Bytes({ 3, 4, 0, 0, 0, 0, 0, 0x80 });
	// All four data bytes are there and only the checksum is missing: 9 bytes of the 10 needed.
	// The bounds check has to count the checksum byte too.
	const std::string float_no_sum = Bytes({ 3, 4, 0, 0, 0, 0, 0, 0x80, 0x3F });

	struct Case {
		const char* what;
		std::string bytes;
		std::function<void(Buffer&)> read;
		std::string message;
	};
	const std::string header = "buffer ends prematurely (while reading header)";
	const std::string data = "buffer ends prematurely (while reading data)";
	// In the messages the expected tag or size comes first and the one found in the buffer second.
	// For checksums the computed value comes first and the stored one second.
	const Case cases[] = {
		{ "empty", "", [](Buffer& b) { b.ReadBool(); }, header },
		{ "four bytes", Bytes({ 4, 0, 0, 0 }), [](Buffer& b) { b.ReadString(); }, header },
		{ "int for bool", Bytes({ 1, 1, 0, 0, 0, 1, 1 }), [](Buffer& b) { b.ReadInt(); },
			"unexpected type on buffer read ( 2 != 1 )" },
		{ "float for string", Bytes({ 4, 0, 0, 0, 0, 0 }), [](Buffer& b) { b.ReadFloat(); },
			"unexpected type on buffer read ( 3 != 4 )" },
		{ "tag 0", Bytes({ 0, 0, 0, 0, 0, 0 }), [](Buffer& b) { b.ReadData(); },
			"unexpected type on buffer read ( 9 != 0 )" },
		{ "tag 255", Bytes({ 0xFF, 0, 0, 0, 0, 0 }), [](Buffer& b) { b.ReadString(); },
			"unexpected type on buffer read ( 4 != 255 )" },
		{ "float of size 8", Bytes({ 3, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }),
			[](Buffer& b) { b.ReadFloat(); }, "buffer read size mismatch ( 4 != 8 )" },
		{ "colour of size 0", Bytes({ 8, 0, 0, 0, 0, 0 }), [](Buffer& b) { Color c; b.ReadColor(c); },
			"buffer read size mismatch ( 16 != 0 )" },
		{ "data of the wrong size", Bytes({ 9, 2, 0, 0, 0, 1, 2, 3 }),
			[](Buffer& b) { unsigned char d[3]; b.ReadData(d, 3); }, "buffer read size mismatch ( 3 != 2 )" },
		{ "float cut after 3 bytes", float_cut, [](Buffer& b) { b.ReadFloat(); }, data },
		{ "float without checksum", float_no_sum, [](Buffer& b) { b.ReadFloat(); }, data },
		{ "changed data byte", changed_data, [](Buffer& b) { b.ReadInt(); },
			"buffer read checksum mismatch ( 3 != 1 )" },
		{ "changed checksum", changed_sum, [](Buffer& b) { b.ReadInt(); },
			"buffer read checksum mismatch ( 1 != 16 )" },
		// The checks come in order: tag before size, size before bounds,
		// bounds before checksum.
		{ "wrong tag and size", Bytes({ 3, 9, 0, 0, 0 }), [](Buffer& b) { b.ReadInt(); },
			"unexpected type on buffer read ( 2 != 3 )" },
		{ "wrong size, cut short", Bytes({ 2, 9, 0, 0, 0 }), [](Buffer& b) { b.ReadInt(); },
			"buffer read size mismatch ( 8 != 9 )" },
		{ "cut short, bad checksum", Bytes({ 4, 2, 0, 0, 0, 0x61, 0x62 }),
			[](Buffer& b) { b.ReadString(); }, data },
	};
	for (const auto& c : cases) {
		Buffer buf(c.bytes);
		EXPECT_EQ(ErrorOf([&] { c.read(buf); }), c.message) << c.what;
	}
}

TEST(BufferTest, ForgedSizesNeverReadPastTheEnd) {
	// Sizes near the 32-bit limit must not wrap the bounds arithmetic.
	const uint32_t sizes[] = { 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFA, 0xFFFFFFF9, 0x80000000, 4 };
	for (uint32_t size : sizes) {
		for (uint8_t tag : { Buffer::T_STRING, Buffer::T_DATA }) {
			// Eight bytes in all: a header of five and three more. Even the smallest forged size,
			// 4, needs 4 + 6 = 10 bytes.
			std::string bytes = Bytes({ tag, 0, 0, 0, 0, 'x', 'y', 'z' });
			for (int i = 0; i < 4; i++) {
				// Writes the size into bytes 1 to 4, lowest byte first. In 32-bit arithmetic
				// 0xFFFFFFFF + 6 would wrap to 5 and seem to fit into the eight bytes.
				bytes[1 + i] = static_cast<char>(size >> (8 * i));
			}
			Buffer buf(bytes);
			const std::string error = ErrorOf([&] {
				if (tag == Buffer::T_STRING) {
					buf.ReadString();
				} else {
					buf.ReadData();
				}
			});
			EXPECT_EQ(error, "buffer ends prematurely (while reading data)") << size;
		}
	}
}

TEST(BufferTest, AFailedReadLeavesThePositionAtTheItem) {
	Buffer buf;
	buf.WriteString("kept");
	buf.WriteInt(5);
	Buffer in(buf.ToString());
	// The item is a String, so asking for an int fails on the tag. The position stays at 0, and
	// the same item can then be read with the right type.
	EXPECT_THROW(in.ReadInt(), std::runtime_error);
	EXPECT_EQ(in.GetReadPosition(), 0u);
	EXPECT_EQ(in.ReadString(), "kept");
	EXPECT_EQ(in.ReadInt(), 5);
	EXPECT_EQ(ErrorOf([&] { in.ReadInt(); }), "buffer ends prematurely (while reading header)");
}

TEST(BufferTest, GrowsInWholeStepsOf1024Bytes) {
	Buffer empty;
	EXPECT_EQ(empty.GetCapacity(), 0u);
	EXPECT_EQ(empty.ToString(), "");

	Buffer small;
	small.WriteBool(true);
	EXPECT_EQ(small.GetCapacity(), 1024u);
	EXPECT_EQ(small.GetLength(), 7u);

	const std::string bytes(3000, 'a');
	Buffer exact;
	// 1018 data bytes and 6 of overhead fill the first step exactly, so no second step is taken
	// until the next item. One byte more, as in the case below, already needs 2048.
	exact.WriteData(bytes.data(), 1018);
	EXPECT_EQ(exact.GetLength(), 1024u);
	EXPECT_EQ(exact.GetCapacity(), 1024u);
	exact.WriteBool(false);
	EXPECT_EQ(exact.GetCapacity(), 2048u);

	Buffer over;
	over.WriteData(bytes.data(), 1019);
	EXPECT_EQ(over.GetLength(), 1025u);
	EXPECT_EQ(over.GetCapacity(), 2048u);

	Buffer large;
	large.WriteData(bytes.data(), 3000);
	EXPECT_EQ(large.GetCapacity(), 3072u);

	// Growth keeps what was written before.
	Buffer many;
	for (int i = 0; i < 200; i++) {
		many.WriteInt(i);
	}
	// An int item takes 14 bytes, so 200 of them make 2800, which rounds up to three steps of
	// 1024.
	EXPECT_EQ(many.GetLength(), 200u * 14);
	EXPECT_EQ(many.GetCapacity(), 3072u);
	Buffer back(many.ToString());
	for (int i = 0; i < 200; i++) {
		ASSERT_EQ(back.ReadInt(), i);
	}
}

TEST(BufferTest, RefusesToGrowPastA32BitSize) {
	const unsigned char byte = 0;
	Buffer buf;
	buf.WriteBool(true);
	const std::string before = buf.ToString();
	// These sizes are refused before anything is read from the source.
	EXPECT_EQ(ErrorOf([&] { buf.WriteData(&byte, 0xFFFFFFF9); }),
		"buffer size limit exceeded ( 7 + 4294967295 > 4294967295 )");
	// The item's size, 4294967295 + 6 = 4294967301, no longer fits 32 bits itself. The message
	// shows it unwrapped, so the sum has to be formed in a wider type.
	EXPECT_EQ(ErrorOf([&] { buf.WriteData(&byte, 0xFFFFFFFF); }),
		"buffer size limit exceeded ( 7 + 4294967301 > 4294967295 )");
	// A refused write changes neither content nor capacity, and the buffer goes on taking items:
	// two bools make 14 bytes.
	EXPECT_EQ(buf.ToString(), before);
	EXPECT_EQ(buf.GetCapacity(), 1024u);
	buf.WriteBool(false);
	EXPECT_EQ(buf.GetLength(), 14u);
}

TEST(BufferTest, CopiesHoldTheirOwnBytesAndReadPosition) {
	Buffer source;
	source.WriteInt(1);
	source.WriteString("two");
	// Moves the source's read position past the int, so that the copy below shows it takes over
	// the position too: its first read gives "two".
	source.ReadInt();

	Buffer copy(source);
	EXPECT_EQ(copy.ToString(), source.ToString());
	// A copy is allocated to the exact length, here 23 bytes, and not to a whole step. The write
	// that follows therefore has to grow it, and the source must keep its own 23 bytes.
	EXPECT_EQ(copy.GetCapacity(), copy.GetLength());
	EXPECT_EQ(copy.ReadString(), "two");
	copy.WriteBool(true);
	EXPECT_EQ(source.GetLength(), 14u + 9u);
	EXPECT_EQ(source.ReadString(), "two");

	Buffer empty;
	Buffer empty_copy(empty);
	EXPECT_EQ(empty_copy.GetCapacity(), 0u);
	EXPECT_EQ(empty_copy.ToString(), "");

	Buffer assigned;
	assigned.WriteBool(false);
	assigned = source;
	EXPECT_EQ(assigned.ToString(), source.ToString());
	Buffer moved(std::move(assigned));
	EXPECT_EQ(moved.ToString(), source.ToString());
	// The moved-from buffer is used on purpose: it must be empty, hold no storage and still accept
	// new items.
	EXPECT_EQ(assigned.ToString(), "");
	EXPECT_EQ(assigned.GetCapacity(), 0u);
	assigned.WriteInt(3);
	EXPECT_EQ(Buffer(assigned.ToString()).ReadInt(), 3);

	EXPECT_EQ(moved.GetNamespace(), "Buffer::");
	EXPECT_EQ(moved.GetClassName(), "Buffer");
}

// Nodes are copied into their parent's list by value, so each one has to be complete, with its own
// children, before it is pushed.
Node MakeTree() {
	Node root;
	root.id = 1;
	root.name = "root";
	root.color = Color(1.0f, 0.5f, 0.0f, 1.0f);
	root.position = { 80, 40 };
	Node child;
	child.id = 2;
	child.name = "child";
	Node grandchild;
	grandchild.id = 3;
	// Longer than one growth step of 1024, so the buffers at all three levels have to grow while
	// they are written.
	grandchild.name = std::string(2000, 'g');
	grandchild.position = { 0, 4294967295u };
	child.children.push_back(grandchild);
	root.children.push_back(child);
	Node second;
	second.id = -4;
	root.children.push_back(second);
	return root;
}

TEST(BufferTest, MembersNestThreeLevelsDeep) {
	const Node root = MakeTree();
	Buffer buf(root.Serialize().ToString());
	Node back;
	back.Unserialize(buf);
	EXPECT_EQ(buf.GetRemaining(), 0u);
	ASSERT_EQ(back.children.size(), 2u);
	ASSERT_EQ(back.children[0].children.size(), 1u);
	const Node& grandchild = back.children[0].children[0];
	EXPECT_EQ(grandchild.id, 3);
	EXPECT_EQ(grandchild.name, std::string(2000, 'g'));
	EXPECT_EQ(grandchild.position, Vec2<unsigned int>(0, 4294967295u));
	EXPECT_EQ(back.children[1].id, -4);
	EXPECT_EQ(back.color, root.color);
	// Comparing the serialised bytes also covers the fields that are not checked one by one above.
	EXPECT_EQ(back.Serialize().ToString(), root.Serialize().ToString());

	// Damage deep inside is caught by the first item that holds it.
	std::string bytes = root.Serialize().ToString();
	const size_t at = bytes.find("ggg");
	ASSERT_NE(at, std::string::npos);
	bytes[at] = 'h';
	Buffer damaged(bytes);
	Node broken;
	// The root's String item for the first child spans the changed byte, so its checksum fails
	// before any nested buffer is made. 29 is the length of the message without its numbers.
	EXPECT_EQ(ErrorOf([&] { broken.Unserialize(damaged); }).substr(0, 29), "buffer read checksum mismatch");
}

TEST(BufferTest, CopyFromGivesEqualSerialisedState) {
	const Node root = MakeTree();
	Node copy;
	copy.name = "to be replaced";
	// The copy starts with more children than the source has, so any that survived would show in
	// the count of 2.
	copy.children.resize(5);
	copy.CopyFrom(root);
	EXPECT_EQ(copy.Serialize().ToString(), root.Serialize().ToString());
	EXPECT_EQ(copy.children.size(), 2u);
	// Copying a node onto itself must not clear it before it has been read.
	copy.CopyFrom(copy);
	EXPECT_EQ(copy.Serialize().ToString(), root.Serialize().ToString());
}

}  // namespace
