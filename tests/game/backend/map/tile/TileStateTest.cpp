// The tile render record's buffer form: every member group comes back into
// its own fields, refused buffers change nothing, and the owned textures
// are read at their fixed size.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "game/backend/map/tile/TileState.h"
#include "types/Buffer.h"
#include "types/texture/Texture.h"

namespace {

using game::backend::map::tile::TileState;
using types::Vec2;
using types::Vec3;
using types::texture::Texture;

// The caller owns the returned texture. Two opposite corner pixels are set, which are the two that
// ExpectTexture reads at the default size of 56. The second value is worked out in 32 bits and may
// wrap: seed 0x55667788 gives 0x00336699.
Texture* MakeTexture(const std::string& name, uint32_t seed, uint64_t size = 56) {
	auto* texture = new Texture(name, size, size);
	texture->SetPixel(0, 0, seed);
	texture->SetPixel(size - 1, size - 1, seed * 3 + 1);
	return texture;
}

// Distinct values everywhere, so a field read into its neighbour shows.
void FillTileState(TileState& ts, const bool with_river) {
	// next() adds before it returns, so the first value is 1.75, then 2.0, 2.25 and so on. Steps
	// of 0.25 are exact in a float, so the checks can compare with plain equality and need no
	// tolerance.
	float f = 1.5f;
	const auto next = [&f]() { return f += 0.25f; };
	uint32_t i = 100;
	ts.coord = { next(), next() };
	ts.tex_coord = { next(), next(), next(), next(), next(), next() };
	ts.elevations = { -7, 11, 13, -17, 19 };
	// Each layer takes nine integers, five indices and four surfaces, so i is 109 after the first
	// layer, then 118, 127 and 136.
	for (auto& layer : ts.layers) {
		layer.coords = { { next(), next(), next() }, { next(), next(), next() }, { next(), next(), next() },
			{ next(), next(), next() }, { next(), next(), next() } };
		layer.indices.center = i++;
		layer.indices.left = i++;
		layer.indices.top = i++;
		layer.indices.right = i++;
		layer.indices.bottom = i++;
		layer.surfaces = { i++, i++, i++, i++ };
		layer.tex_coords = { { next(), next() }, { next(), next() }, { next(), next() }, { next(), next() },
			{ next(), next() } };
		// The order in which function arguments are evaluated is left open by C++, so which
		// component gets which value can differ between compilers. The checks only need the values
		// to be distinct.
		layer.colors.center.Set(next(), next(), next(), next());
		layer.colors.left.Set(next(), next(), next(), next());
		layer.colors.top.Set(next(), next(), next(), next());
		layer.colors.right.Set(next(), next(), next(), next());
		layer.colors.bottom.Set(next(), next(), next(), next());
		layer.reserved_coord = { next(), next() };
		// Nine integers per layer is an odd step, so the flag alternates between layers: false at
		// 109, true at 118, false at 127, true at 136.
		layer.reserved_flag = (i % 2) == 0;
	}
	// The two groups are filled only in part and at different members, so a form that swapped
	// wrap_column with data_mesh would show. The other members keep their defaults and are still
	// compared.
	ts.wrap_column.coords.top = { next(), next(), next() };
	ts.wrap_column.indices.top = i++;
	ts.wrap_column.indices.right = i++;
	ts.wrap_column.surfaces.right_bottom = i++;
	ts.data_mesh.coords.left = { next(), next(), next() };
	ts.data_mesh.indices.bottom = i++;
	// The two flags get opposite values, so reading one in place of the other is noticed.
	ts.has_water = true;
	ts.is_coastline_corner = false;
	// The pointers are overwritten without a delete, so this helper must be given a record that
	// holds no textures yet; otherwise the old ones would leak.
	ts.moisture_texture = MakeTexture("MoistureOriginal", 0x11223344);
	ts.river_texture = with_river ? MakeTexture("RiverOriginal", 0x55667788) : nullptr;
	ts.sprites = { { "Terrain_Monolith [ 304 0 ] [ 100 62 ]", 7, "Monolith", { 304, 0 } },
		{ "Terrain_Uranium [ 822 253 ] [ 100 62 ]", 9, "Uranium", { 822, 253 } } };
}

void ExpectVertices(const TileState::tile_vertices_t& a, const TileState::tile_vertices_t& b) {
	EXPECT_EQ(a.center, b.center);
	EXPECT_EQ(a.left, b.left);
	EXPECT_EQ(a.top, b.top);
	EXPECT_EQ(a.right, b.right);
	EXPECT_EQ(a.bottom, b.bottom);
}

void ExpectIndices(const TileState::tile_indices_t& a, const TileState::tile_indices_t& b) {
	EXPECT_EQ(a.center, b.center);
	EXPECT_EQ(a.left, b.left);
	EXPECT_EQ(a.top, b.top);
	EXPECT_EQ(a.right, b.right);
	EXPECT_EQ(a.bottom, b.bottom);
}

void ExpectSurfaces(const TileState::tile_surfaces_t& a, const TileState::tile_surfaces_t& b) {
	EXPECT_EQ(a.left_top, b.left_top);
	EXPECT_EQ(a.top_right, b.top_right);
	EXPECT_EQ(a.right_bottom, b.right_bottom);
	EXPECT_EQ(a.bottom_left, b.bottom_left);
}

// Textures are compared by content, since each record owns its own object. The assertion leaves
// only this helper when a pointer is null, which keeps the lines below from dereferencing it.
// Pixel (55, 55) exists only in textures of at least 56 x 56.
void ExpectTexture(const Texture* a, const Texture* b) {
	ASSERT_TRUE(a && b);
	EXPECT_EQ(a->GetFilename(), b->GetFilename());
	EXPECT_EQ(a->GetWidth(), b->GetWidth());
	EXPECT_EQ(a->GetHeight(), b->GetHeight());
	EXPECT_EQ(a->GetPixel(0, 0), b->GetPixel(0, 0));
	EXPECT_EQ(a->GetPixel(55, 55), b->GetPixel(55, 55));
}

// Neighbour links are not compared here, and textures are compared by content rather than by
// address. A member added to the record needs a line here, or the round trip will not notice its
// loss.
void ExpectEqual(const TileState& a, const TileState& b) {
	EXPECT_EQ(a.coord, b.coord);
	EXPECT_EQ(a.tex_coord.x, b.tex_coord.x);
	EXPECT_EQ(a.tex_coord.y, b.tex_coord.y);
	EXPECT_EQ(a.tex_coord.x1, b.tex_coord.x1);
	EXPECT_EQ(a.tex_coord.y1, b.tex_coord.y1);
	EXPECT_EQ(a.tex_coord.x2, b.tex_coord.x2);
	EXPECT_EQ(a.tex_coord.y2, b.tex_coord.y2);
	EXPECT_EQ(a.elevations.center, b.elevations.center);
	EXPECT_EQ(a.elevations.left, b.elevations.left);
	EXPECT_EQ(a.elevations.top, b.elevations.top);
	EXPECT_EQ(a.elevations.right, b.elevations.right);
	EXPECT_EQ(a.elevations.bottom, b.elevations.bottom);
	for (size_t l = 0; l < game::backend::map::tile::LAYER_MAX; l++) {
		SCOPED_TRACE("layer " + std::to_string(l));
		const auto& la = a.layers[l];
		const auto& lb = b.layers[l];
		ExpectVertices(la.coords, lb.coords);
		ExpectIndices(la.indices, lb.indices);
		ExpectSurfaces(la.surfaces, lb.surfaces);
		EXPECT_EQ(la.tex_coords.center, lb.tex_coords.center);
		EXPECT_EQ(la.tex_coords.left, lb.tex_coords.left);
		EXPECT_EQ(la.tex_coords.top, lb.tex_coords.top);
		EXPECT_EQ(la.tex_coords.right, lb.tex_coords.right);
		EXPECT_EQ(la.tex_coords.bottom, lb.tex_coords.bottom);
		EXPECT_EQ(la.colors.center, lb.colors.center);
		EXPECT_EQ(la.colors.left, lb.colors.left);
		EXPECT_EQ(la.colors.top, lb.colors.top);
		EXPECT_EQ(la.colors.right, lb.colors.right);
		EXPECT_EQ(la.colors.bottom, lb.colors.bottom);
		EXPECT_EQ(la.reserved_coord, lb.reserved_coord);
		EXPECT_EQ(la.reserved_flag, lb.reserved_flag);
	}
	ExpectVertices(a.wrap_column.coords, b.wrap_column.coords);
	ExpectIndices(a.wrap_column.indices, b.wrap_column.indices);
	ExpectSurfaces(a.wrap_column.surfaces, b.wrap_column.surfaces);
	ExpectVertices(a.data_mesh.coords, b.data_mesh.coords);
	ExpectIndices(a.data_mesh.indices, b.data_mesh.indices);
	EXPECT_EQ(a.has_water, b.has_water);
	EXPECT_EQ(a.is_coastline_corner, b.is_coastline_corner);
	ExpectTexture(a.moisture_texture, b.moisture_texture);
	// Whether a river exists is compared first, so a river on one side only is reported as a
	// failure and the pixel checks run only when both pointers are set.
	EXPECT_EQ(a.river_texture == nullptr, b.river_texture == nullptr);
	if (a.river_texture && b.river_texture) {
		ExpectTexture(a.river_texture, b.river_texture);
	}
	// This has to be an assertion: the loop indexes both lists by the length of the first.
	ASSERT_EQ(a.sprites.size(), b.sprites.size());
	for (size_t i = 0; i < a.sprites.size(); i++) {
		EXPECT_EQ(a.sprites[i].actor, b.sprites[i].actor);
		EXPECT_EQ(a.sprites[i].instance_id, b.sprites[i].instance_id);
		EXPECT_EQ(a.sprites[i].name, b.sprites[i].name);
		EXPECT_EQ(a.sprites[i].tex_coords, b.sprites[i].tex_coords);
	}
}

// The items before the layers, up to and including the layer count.
types::Buffer Head(const int64_t layer_count) {
	types::Buffer buffer;
	buffer.WriteVec2f({ 1.0f, 2.0f });
	// Six floats fill the place of the six tex_coord members.
	for (int i = 0; i < 6; i++) {
		buffer.WriteFloat(static_cast<float>(i));
	}
	// The elevations are a buffer of their own, stored inside the outer one as a string item.
	buffer.WriteString(TileState::tile_elevations_t{}.Serialize().ToString());
	buffer.WriteInt(layer_count);
	return buffer;
}

// Both forms are needed, because the river texture is present in the bytes only when the record
// has one.
TEST(TileStateTest, RoundTripKeepsEveryFieldWithAndWithoutRiver) {
	for (const bool river : { true, false }) {
		SCOPED_TRACE(river ? "river" : "no river");
		TileState original;
		FillTileState(original, river);
		TileState copy;
		copy.Unserialize(original.Serialize());
		ExpectEqual(original, copy);
		// Read again over textures it already owns: they are replaced (the
		// sanitizer sees a leak otherwise), and a river goes when the form
		// has none.
		TileState other;
		// The target starts with the opposite river state. With river true it has to gain a
		// texture, and with river false it has to drop the one it holds.
		FillTileState(other, !river);
		other.Unserialize(original.Serialize());
		ExpectEqual(original, other);
	}
}

// A round trip would still pass if writer and reader shared the same wrong order, so the order in
// the bytes is pinned here on its own.
TEST(TileStateTest, IndicesAreWrittenCentreLeftTopRightBottom) {
	TileState::tile_indices_t indices;
	indices.center = 1;
	indices.left = 2;
	indices.top = 3;
	indices.right = 4;
	indices.bottom = 5;
	types::Buffer buffer = indices.Serialize();
	for (int64_t expected = 1; expected <= 5; expected++) {
		EXPECT_EQ(buffer.ReadInt(), expected);
	}
	// Nothing may follow the five values, so an extra member in the form fails here.
	EXPECT_EQ(buffer.GetRemaining(), 0u);
}

TEST(TileStateTest, WithoutRiverTheFlagIsFollowedByTheSpriteCount) {
	TileState ts;
	FillTileState(ts, false);
	// With no sprites the count is the last item, which puts the river flag at a known distance
	// from the end.
	ts.sprites.clear();
	const std::string bytes = ts.Serialize().ToString();
	// The last items: Bool false, then Int 0 (no texture item between).
	types::Buffer tail(bytes.substr(bytes.size() - (6 + 1) - (6 + 8)));
	// An item takes 6 bytes besides its data: 7 for a Bool and 14 for an Int, so the tail is the
	// last 21 bytes. If a texture item stood between the two, the cut would not land on the flag.
	EXPECT_FALSE(tail.ReadBool());
	EXPECT_EQ(tail.ReadInt(), 0);
}

TEST(TileStateTest, RefusedFormsLeaveTheRecordAsItWas) {
	TileState original;
	FillTileState(original, true);
	const std::string bytes = original.Serialize().ToString();

	TileState state;
	// The record has no river while the refused form carries one, so a river texture taken over
	// before the error would show in the comparison.
	FillTileState(state, false);
	TileState reference;
	FillTileState(reference, false);

	// Cut inside every part of the form: the head, the layers, the textures,
	// the sprites.
	for (const size_t keep : { size_t{ 0 }, size_t{ 9 }, bytes.size() / 4, bytes.size() / 2, bytes.size() - 20,
			 bytes.size() - 1 }) {
		SCOPED_TRACE(keep);
		// The same record goes through all the cuts, so each attempt starts from what the previous
		// refusal left behind.
		EXPECT_THROW(state.Unserialize(types::Buffer(bytes.substr(0, keep))), std::runtime_error);
		ExpectEqual(reference, state);
	}
}

TEST(TileStateTest, RefusedLayerCountTextureSizeAndSpriteCount) {
	TileState state;
	try {
		// The record has four layers. The buffer ends right after the count, so the count has to
		// be refused before any layer is read; otherwise the error would be about missing data and
		// the text below would not match.
		state.Unserialize(Head(5));
		FAIL() << "layer count 5 accepted";
	} catch (const std::runtime_error& e) {
		EXPECT_STREQ(e.what(), "LAYER_MAX mismatch");
	}

	// A stored moisture texture of another size than a terrain cell.
	TileState small;
	FillTileState(small, false);
	// The record owns its texture, so the old one is deleted before the pointer is replaced.
	delete small.moisture_texture;
	small.moisture_texture = MakeTexture("MoistureOriginal", 1, 8);
	try {
		// Writing accepts the 8 x 8 texture; it is the read that has to refuse it.
		state.Unserialize(small.Serialize());
		FAIL() << "8 x 8 texture accepted";
	} catch (const std::runtime_error& e) {
		// Only part of the message is matched, so the text around it may vary.
		EXPECT_NE(std::string(e.what()).find("texture read width mismatch"), std::string::npos) << e.what();
	}
	// The target never held a texture, so a pointer here would mean that the refused read had left
	// something behind.
	EXPECT_EQ(state.moisture_texture, nullptr);

	// A sprite count far above what the bytes can hold, and a negative one.
	TileState plain;
	FillTileState(plain, false);
	plain.sprites.clear();
	const std::string bytes = plain.Serialize().ToString();
	// Cutting the last 14 bytes removes the Int with the sprite count, so each forged count below
	// lands exactly where the real one was.
	const std::string head = bytes.substr(0, bytes.size() - (6 + 8));
	// Even a count of 1 is refused, because no sprite data follows it. A count of -1 would turn
	// into a huge number if it were taken as unsigned.
	for (const int64_t count : { int64_t{ 1 } << 40, int64_t{ -1 }, int64_t{ 1 } }) {
		SCOPED_TRACE(count);
		types::Buffer forged(head);
		forged.WriteInt(count);
		EXPECT_THROW(state.Unserialize(forged), std::runtime_error);
		EXPECT_TRUE(state.sprites.empty());
	}
}

TEST(TileStateTest, NeighboursAndLayers) {
	TileState ts;
	TileState others[8];
	// The members are listed in the order of direction values 1 to 8, so direction d belongs to
	// entry d - 1. Reordering either side breaks the loop below.
	TileState* TileState::*members[] = { &TileState::W, &TileState::NW, &TileState::N, &TileState::NE,
		&TileState::E, &TileState::SE, &TileState::S, &TileState::SW };
	for (int i = 0; i < 8; i++) {
		ts.*members[i] = &others[i];
	}
	// No direction means the record itself, not a null pointer.
	EXPECT_EQ(ts.GetNeighbour(game::backend::map::tile::D_NONE), &ts);
	for (int d = 1; d <= 8; d++) {
		EXPECT_EQ(ts.GetNeighbour(static_cast<game::backend::map::tile::direction_t>(d)), &others[d - 1]);
	}
	try {
		ts.GetNeighbour(static_cast<game::backend::map::tile::direction_t>(9));
		// FAIL also leaves the test, so a missing error cannot pass unnoticed.
		FAIL();
	} catch (const std::runtime_error& e) {
		EXPECT_STREQ(e.what(), "unknown tile direction: 9");
	}
	// Comparing addresses shows that the layer handed out is the record's own and not a copy.
	EXPECT_EQ(&ts.GetLayer(3), &ts.layers[3]);
	EXPECT_THROW(ts.GetLayer(4), std::out_of_range);
}

TEST(TileStateTest, DefaultRecordIsZero) {
	const TileState ts;
	EXPECT_EQ(ts.W, nullptr);
	EXPECT_EQ(ts.moisture_texture, nullptr);
	EXPECT_TRUE(ts.sprites.empty());
	// Alpha is zero as well, so an unset colour is fully transparent black and not opaque black.
	EXPECT_EQ(ts.layers[2].colors.bottom, types::Color(0.0f, 0.0f, 0.0f, 0.0f));
	EXPECT_FALSE(ts.has_water);
	// Without its moisture texture a record cannot be written.
	EXPECT_THROW(ts.Serialize(), std::runtime_error);
}

}  // namespace
