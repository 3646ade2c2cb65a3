// Pop definitions: the blob that frontend request 21 and the snapshot carry,
// its hostile forms, and the text form.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "game/backend/base/PopDef.h"
#include "types/Buffer.h"

namespace {

using game::backend::base::PopDef;
using game::backend::base::sprite_render_t;

// Checks one shared worker definition in three ways: its blob is read item by item and then
// rebuilt through PopDef::Unserialize, damaged blobs have to throw, and the text form has to match
// exactly. Reading uses up a Buffer, so every reader gets a new one built from the same serialized
// string. Unserialize returns a raw pointer that the caller must delete.
sprite_render_t PopRender(const std::string& file, uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
	sprite_render_t render;
	render.file = file;
	render.x = x;
	render.y = y;
	render.w = w;
	render.h = h;
	return render;
}

// The lists differ in length, two sprites against one, so a reader or writer that swapped them
// would fail the counts below.
const PopDef kWorkerPop("WORKER", "Worker", { PopRender("pops.pcx", 1, 2, 38, 48), PopRender("pops.pcx", 40, 2, 38, 48) },
	{ PopRender("alien.pcx", 0, 0, 38, 48) }, PopDef::PDF_TILE_WORKER);

TEST(PopDefTest, BlobItemsAndRoundTrip) {
	const types::Buffer written = kWorkerPop.Serialize();
	types::Buffer items(written.ToString());
	EXPECT_EQ(items.ReadString(), "WORKER");
	EXPECT_EQ(items.ReadString(), "Worker");
	// Each list is its count followed directly by that many sprites, with no separator.
	EXPECT_EQ(items.ReadInt(), 2);
	EXPECT_EQ(sprite_render_t::Unserialize(items), kWorkerPop.renders_human[0]);
	EXPECT_EQ(sprite_render_t::Unserialize(items), kWorkerPop.renders_human[1]);
	EXPECT_EQ(items.ReadInt(), 1);
	EXPECT_EQ(sprite_render_t::Unserialize(items), kWorkerPop.renders_progenitor[0]);
	EXPECT_EQ(items.ReadInt(), 1);
	EXPECT_EQ(items.GetRemaining(), 0u);

	types::Buffer again(written.ToString());
	std::unique_ptr<PopDef> def(PopDef::Unserialize(again));
	EXPECT_EQ(def->id, "WORKER");
	EXPECT_EQ(def->name, "Worker");
	EXPECT_EQ(def->renders_human, kWorkerPop.renders_human);
	EXPECT_EQ(def->renders_progenitor, kWorkerPop.renders_progenitor);
	EXPECT_EQ(def->flags, 1);

	// Empty lists have the count 0 and nothing after it.
	const PopDef drone("DRONE", "Drone", {}, {}, 0);
	types::Buffer empty(drone.Serialize().ToString());
	std::unique_ptr<PopDef> back(PopDef::Unserialize(empty));
	EXPECT_TRUE(back->renders_human.empty());
	EXPECT_TRUE(back->renders_progenitor.empty());
	EXPECT_EQ(back->flags, 0);
}

TEST(PopDefTest, HostileBlobsAreRefused) {
	const std::string bytes = kWorkerPop.Serialize().ToString();
	// Tries every proper prefix, from the empty one to one byte short; the full length is left out
	// because it is valid. The delete frees the result should the call return instead of throwing.
	for (size_t cut = 0; cut < bytes.size(); cut++) {
		types::Buffer short_buf(bytes.substr(0, cut));
		EXPECT_THROW(delete PopDef::Unserialize(short_buf), std::runtime_error) << cut;
	}
	// A count far past the bytes that follow is refused before anything is
	// reserved; so is a negative one, which reads as huge.
	for (const int64_t count : { int64_t(1) << 40, int64_t(-1), int64_t(3) }) {
		types::Buffer buf;
		buf.WriteString("X");
		buf.WriteString("x");
		buf.WriteInt(count);
		// One sprite follows the count, so even the modest count 3 is two short.
		PopRender("f", 0, 0, 1, 1).Serialize(buf);
		types::Buffer in(buf.ToString());
		EXPECT_THROW(delete PopDef::Unserialize(in), std::runtime_error) << count;
	}
}

TEST(PopDefTest, TextForm) {
	const std::string p = "  ";
	// The sprite lines come from the sprites' own ToString, so this pins only the nesting: list
	// names and indexes carry no prefix, closing brackets do.
	EXPECT_EQ(kWorkerPop.ToString(p),
		"PopDef( {\n  " "    id: 'WORKER'\n  " "    name: 'Worker'\n"
		"renders_human( [\n0( {\n" +
			kWorkerPop.renders_human[0].ToString(p) + p + "} )1( {\n" + kWorkerPop.renders_human[1].ToString(p) + p +
			"} )" + p + "] )renders_progenitor( [\n0( {\n" + kWorkerPop.renders_progenitor[0].ToString(p) + p + "} )" +
			p + "] )" + p + "    flags: 'tile_worker'\n" + p + "} )");
	EXPECT_NE(PopDef("D", "d", {}, {}, 0).ToString("").find("    flags: ''\n"), std::string::npos);
}

}  // namespace
