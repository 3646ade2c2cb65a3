// A resource record: its buffer form, its reader's refusals and its text.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "game/backend/resource/Resource.h"
#include "types/Buffer.h"

namespace {

using game::backend::resource::Resource;

// The second rectangle has negative x values, and the third has its second corner left of and
// above the first, so a reader that clamps or reorders corners would be caught.
Resource Sample() {
	Resource::render_info_t render;
	render.file = "newicons.pcx";
	render.coords = { { 1, 2, 3, 4 }, { -5, 6, -7, 8 }, { 30, 40, 10, 20 } };
	return Resource("MINERALS", "Minerals", render);
}

TEST(ResourceTest, RecordLayoutAndRoundTrip) {
	const Resource resource = Sample();
	types::Buffer buffer = resource.Serialize();
	{
		// The items in their order, read by hand.
		types::Buffer read(buffer.ToString());
		EXPECT_EQ(read.ReadString(), "MINERALS");
		EXPECT_EQ(read.ReadString(), "Minerals");
		EXPECT_EQ(read.ReadString(), "newicons.pcx");
		// The number of rectangles, which tells the reader how many groups of four numbers follow:
		// three here, so twelve numbers.
		EXPECT_EQ(read.ReadInt(), 3);
		for (const int64_t expected : { 1, 2, 3, 4, -5, 6, -7, 8, 30, 40, 10, 20 }) {
			EXPECT_EQ(read.ReadInt(), expected);
		}
		EXPECT_EQ(read.GetRemaining(), 0u);
	}
	// The reading by hand used its own copy of the bytes, so this buffer is still unread. The
	// result belongs to the caller.
	std::unique_ptr<Resource> copy(Resource::Unserialize(buffer));
	EXPECT_EQ(copy->id, "MINERALS");
	EXPECT_EQ(copy->name, "Minerals");
	EXPECT_EQ(copy->render.file, "newicons.pcx");
	ASSERT_EQ(copy->render.coords.size(), 3u);
	// Negative values and x2 < x1 are kept as they are.
	EXPECT_EQ(copy->render.coords[1].x1, -5);
	EXPECT_EQ(copy->render.coords[1].x2, -7);
	EXPECT_EQ(copy->render.coords[2].x1, 30);
	EXPECT_EQ(copy->render.coords[2].y2, 20);
	EXPECT_EQ(copy->Serialize().ToString(), resource.Serialize().ToString());
}

TEST(ResourceTest, EmptyRectangleListAndEmptyTexts) {
	// With no rectangles the record ends right after a count of zero, and the reader must stop
	// there with nothing left over.
	const Resource resource("", "", {});
	types::Buffer buffer = resource.Serialize();
	std::unique_ptr<Resource> copy(Resource::Unserialize(buffer));
	EXPECT_EQ(copy->id, "");
	EXPECT_TRUE(copy->render.coords.empty());
	EXPECT_EQ(buffer.GetRemaining(), 0u);
}

TEST(ResourceTest, MalformedRecordsAreRefused) {
	const std::string good = Sample().Serialize().ToString();
	// Writes a sound beginning and then a count and rectangles that need not agree. For example, a
	// count of 2 with one rectangle promises eight numbers and gives four.
	const auto with_count = [](int64_t count, int rects) {
		types::Buffer buffer;
		buffer.WriteString("A");
		buffer.WriteString("A");
		buffer.WriteString("f");
		buffer.WriteInt(count);
		for (int i = 0; i < rects * 4; i++) {
			buffer.WriteInt(i);
		}
		return buffer.ToString();
	};
	struct case_t {
		const char* what;
		std::string bytes;
	};
	// The cases end or go wrong at different depths: before the first item, at its type, at the
	// count, and inside the last rectangle.
	const case_t cases[] = {
		{ "empty", "" },
		{ "cut in the last rectangle", good.substr(0, good.size() - 3) },
		{ "wrong first item", [] {
			 types::Buffer b;
			 b.WriteInt(1);
			 return b.ToString();
		 }() },
		{ "negative count", with_count(-1, 0) },
		{ "count beyond the bytes", with_count(int64_t(1) << 40, 1) },
		{ "count one more than given", with_count(2, 1) },
	};
	for (const auto& c : cases) {
		types::Buffer buffer(c.bytes);
		// The delete is reached only when the reader wrongly accepts the bytes, and then keeps the
		// failing test from leaking the object.
		EXPECT_THROW(delete Resource::Unserialize(buffer), std::runtime_error) << c.what;
	}
	std::string damaged = good;
	// The length stays the same, so unlike the cut records this one cannot be refused for missing
	// bytes.
	damaged[good.size() - 2] ^= 0x10;  // inside the last Int's data: the checksum fails
	types::Buffer buffer(damaged);
	EXPECT_THROW(delete Resource::Unserialize(buffer), std::runtime_error);
}

TEST(ResourceTest, TextForm) {
	Resource::render_info_t render;
	render.file = "f.pcx";
	render.coords = { { 1, 2, 3, 4 }, { 5, 6, 7, -8 } };
	const Resource resource("E", "Energy", render);
	// The argument is an indent that is put before the field and closing lines, so fields begin
	// with six spaces here and with four in the call below. The opening lines, such as "renders(
	// {", are not indented. Rectangles are numbered from 1.
	EXPECT_EQ(resource.ToString("  "),
		"Resource( {\n"
		"      id: 'E'\n"
		"      name: 'Energy'\n"
		"renders( {\n"
		"      file: 'f.pcx'\n"
		"coords( [\n"
		"1( {\n"
		"      x1: 1\n"
		"      y1: 2\n"
		"      x2: 3\n"
		"      y2: 4\n"
		"  } )2( {\n"
		"      x1: 5\n"
		"      y1: 6\n"
		"      x2: 7\n"
		"      y2: -8\n"
		"  } )  ] )\n"
		"  } )\n"
		"  } )");
	// Without rectangles the coords brackets are still printed, with nothing between them.
	EXPECT_EQ(Resource("A", "B", {}).ToString(),
		"Resource( {\n    id: 'A'\n    name: 'B'\nrenders( {\n    file: ''\ncoords( [\n] )\n} )\n} )");
}

}  // namespace
