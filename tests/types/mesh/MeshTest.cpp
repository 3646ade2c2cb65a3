/*
 * Checks meshes: fixed-capacity arrays of vertices and triangles that a renderer uploads as raw
 * memory. The tests fill them with the add methods, change them with the setters and follow an
 * update counter that tells whether the contents changed since an upload. They cover the plain
 * data kind, the render kind and the rectangle built on it, with their normals, texture
 * coordinates and conversions. Serialised meshes are read back, and altered byte forms must be
 * refused with the right message. A mesh may also give up its data, after which its counts stay
 * but using the data throws.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/Engine.h"
#include "support/NullGraphics.h"
#include "types/Buffer.h"
#include "types/mesh/Data.h"
#include "types/mesh/Rectangle.h"
#include "types/mesh/Render.h"

namespace {

using types::Buffer;
using types::Vec2;
using types::Vec3;
using types::mesh::Data;
using types::mesh::Mesh;
using types::mesh::Rectangle;
using types::mesh::Render;

const types::Color::rgba_t kWhite(1.0f, 1.0f, 1.0f, 1.0f);

void ExpectVec3(const Vec3& v, float x, float y, float z) {
	EXPECT_EQ(v.x, x) << v.ToString();
	EXPECT_EQ(v.y, y) << v.ToString();
	EXPECT_EQ(v.z, z) << v.ToString();
}

// Reads the position through the output pointer, so an index past the vertices throws from here.
Vec3 CoordOf(const Mesh& mesh, Mesh::index_t i) {
	Vec3 v;
	mesh.GetVertexCoord(i, &v);
	return v;
}

Vec2<float> TexOf(const Render& mesh, Mesh::index_t i) {
	Vec2<float> v;
	mesh.GetVertexTexCoord(i, &v);
	return v;
}

void ExpectSurface(const Mesh& mesh, Mesh::index_t i, Mesh::index_t a, Mesh::index_t b, Mesh::index_t c) {
	const Mesh::surface_t s = mesh.GetSurface(i);
	EXPECT_EQ(s.v1, a);
	EXPECT_EQ(s.v2, b);
	EXPECT_EQ(s.v3, c);
}

// An empty range counts as zero.
bool AllZero(const unsigned char* p, size_t n) {
	for (size_t i = 0; i < n; i++) {
		if (p[i]) {
			return false;
		}
	}
	return true;
}

TEST(MeshTest, KindsSizesAndNames) {
	const Data data(10, 4);
	// A data vertex takes 16 bytes, 10 * 16 = 160, and a triangle three 4-byte indices, 4 * 3 * 4
	// = 48. The sizes follow the capacity given to the constructor, not the vertices added so far.
	EXPECT_EQ(data.GetVertexDataSize(), 160u);
	EXPECT_EQ(data.GetIndexDataSize(), 48u);
	EXPECT_EQ(data.GetIndexCount(), 12u);
	EXPECT_EQ(data.GetUpdatedCount(), 0u);
	EXPECT_EQ(data.GetType(), Mesh::MT_DATA);
	EXPECT_EQ(data.GetDataType(), Mesh::DT_DATA);
	EXPECT_FALSE(data.IsFinal());
	EXPECT_EQ(data.GetNamespace(), "Mesh::Data::");

	const Render render(3, 1);
	// A render vertex is 12 floats of 4 bytes: three for the position, two for the texture, four
	// for the tint and three for the normal.
	EXPECT_EQ(render.GetVertexDataSize(), 3u * 48);
	EXPECT_EQ(render.GetType(), Mesh::MT_RENDER);
	EXPECT_EQ(render.GetDataType(), Mesh::DT_RENDER);
	EXPECT_EQ(render.GetNamespace(), "Mesh::Render::");
	EXPECT_EQ(Rectangle().GetNamespace(), "Mesh::Render::Rectangle::");
	EXPECT_EQ(Rectangle().GetType(), Mesh::MT_RECTANGLE);
}

TEST(MeshTest, AddsLeaveTheCounterAndSettersMoveIt) {
	Render mesh(3, 1);
	EXPECT_EQ(mesh.AddVertex(Vec3(1, 2, 3), Vec2<float>(0.5f, 0.25f), kWhite, Vec3(0, 0, 1)), 0u);
	EXPECT_EQ(mesh.AddVertex(Vec2<float>(4, 5)), 1u);
	EXPECT_EQ(mesh.AddEmptyVertex(), 2u);
	EXPECT_EQ(mesh.AddSurface({ 0, 1, 2 }), 0u);
	EXPECT_EQ(mesh.GetUpdatedCount(), 0u);
	// A vertex given as two numbers gets a z of 0.
	ExpectVec3(CoordOf(mesh, 1), 4, 5, 0);
	EXPECT_EQ(TexOf(mesh, 0), Vec2<float>(0.5f, 0.25f));

	// Words are laid out as the renderer uploads them.
	float words[12];
	// Comparing the memory itself catches a reordered or padded vertex, which the getters would
	// hide.
	std::memcpy(words, mesh.GetVertexData(), sizeof(words));
	const float expected[12] = { 1, 2, 3, 0.5f, 0.25f, 1, 1, 1, 1, 0, 0, 1 };
	EXPECT_EQ(std::memcmp(words, expected, sizeof(words)), 0);

	mesh.SetVertexCoord(2, Vec3(7, 8, 9));
	EXPECT_EQ(mesh.GetUpdatedCount(), 1u);
	mesh.SetVertex(2, Vec3(1, 1, 1));
	mesh.SetVertexTexCoord(2, Vec2<float>(1, 0));
	mesh.SetSurface(0, { 2, 1, 0 });
	mesh.SetVertex(1, Vec2<float>(3, 3), Vec2<float>(), kWhite, Vec3());
	// Five setter calls have run, one step each, whether they touch a single attribute, a whole
	// vertex or a triangle.
	EXPECT_EQ(mesh.GetUpdatedCount(), 5u);
	// Tints and normals leave the counter to the caller.
	mesh.SetVertexTint(0, types::Color::rgba_t(0.5f, 0, 0, 1));
	mesh.SetVertexNormal(0, Vec3(1, 0, 0));
	EXPECT_EQ(mesh.GetUpdatedCount(), 5u);
	EXPECT_EQ(mesh.GetVertexTint(0).r, 0.5f);
	mesh.Update();
	EXPECT_EQ(mesh.GetUpdatedCount(), 6u);
	ExpectSurface(mesh, 0, 2, 1, 0);

	Data data(2, 0);
	EXPECT_EQ(data.AddVertex(Vec3(1, 1, 1), 77), 0u);
	EXPECT_EQ(data.GetUpdatedCount(), 0u);
	// On the plain data kind, setting only the value also moves the counter, unlike tints and
	// normals on the render kind.
	data.SetVertexData(0, 88);
	data.SetVertex(1, Vec3(2, 2, 2), 99);
	EXPECT_EQ(data.GetVertexDataValue(0), 88u);
	EXPECT_EQ(data.GetVertexDataValue(1), 99u);
	EXPECT_EQ(data.GetUpdatedCount(), 2u);
}

TEST(MeshTest, IndicesAndCapacitiesAreChecked) {
	Render mesh(2, 1);
	mesh.AddVertex(Vec3());
	mesh.AddVertex(Vec3());
	EXPECT_THROW(mesh.AddVertex(Vec3()), std::runtime_error);
	EXPECT_THROW(mesh.AddEmptyVertex(), std::runtime_error);
	EXPECT_THROW(mesh.AddSurface({ 0, 1, 2 }), std::runtime_error);  // vertex 2 does not exist
	// The refused triangle must not use up a slot: the next one still gets number 0.
	EXPECT_EQ(mesh.GetNextSurface(), 0u);
	// A triangle may repeat a vertex; only the range of its indices is checked. This one fills the
	// single slot, so the same call fails next for lack of room.
	mesh.AddSurface({ 0, 1, 1 });
	EXPECT_THROW(mesh.AddSurface({ 0, 1, 1 }), std::runtime_error);
	EXPECT_THROW(mesh.SetVertexCoord(2, Vec3()), std::runtime_error);
	EXPECT_THROW(mesh.SetVertexNormal(5, Vec3()), std::runtime_error);
	EXPECT_THROW(mesh.GetVertexNormal(2), std::runtime_error);
	EXPECT_THROW(mesh.SetSurface(1, { 0, 0, 0 }), std::runtime_error);
	// UpdateNormals takes triangle numbers and only triangle 0 exists, whereas AverageNormals
	// below takes vertex numbers.
	EXPECT_THROW(mesh.UpdateNormals({ 1 }), std::runtime_error);
	EXPECT_THROW(mesh.AverageNormals({ 0, 2 }), std::runtime_error);
	// None of the refused calls, nor the adds before them, may move the counter.
	EXPECT_EQ(mesh.GetUpdatedCount(), 0u);
}

TEST(MeshTest, CopyAndClear) {
	Render mesh(2, 1);
	mesh.AddVertex(Vec3(1, 2, 3));
	mesh.AddSurface({ 0, 0, 0 });
	mesh.SetVertexCoord(0, Vec3(4, 5, 6));
	const Render copy(mesh);
	EXPECT_EQ(copy.GetUpdatedCount(), 1u);
	EXPECT_EQ(copy.GetNextVertex(), 1u);
	// The pointers must differ, since a shared buffer would let a later change to one mesh show up
	// in the other. The copy does take over the counter and the next free vertex.
	EXPECT_NE(copy.GetVertexData(), mesh.GetVertexData());
	EXPECT_EQ(std::memcmp(copy.GetVertexData(), mesh.GetVertexData(), mesh.GetVertexDataSize()), 0);
	mesh.SetVertexCoord(0, Vec3(0, 0, 0));
	ExpectVec3(CoordOf(copy, 0), 4, 5, 6);

	// Clearing zeroes the memory and marks the mesh final, but it does not free the used slots:
	// the next vertex number stays 1. The counter stays at 2, the two SetVertexCoord calls.
	mesh.Clear();
	EXPECT_TRUE(mesh.IsFinal());
	EXPECT_TRUE(AllZero(mesh.GetVertexData(), mesh.GetVertexDataSize()));
	EXPECT_EQ(mesh.GetNextVertex(), 1u);
	EXPECT_EQ(mesh.GetUpdatedCount(), 2u);
}

// A mesh drawn from the renderer's copy alone keeps its counts once the data
// went, and refuses every use of the data with the same message; one not
// told to keeps it.
TEST(MeshTest, DataGivenWithTheUploadIsGone) {
	Render kept(3, 1);
	// Without a GiveDataWithUpload call first, ReleaseData has no effect.
	kept.ReleaseData();
	EXPECT_FALSE(kept.IsReleased());
	EXPECT_NE(kept.GetVertexData(), nullptr);

	Render mesh(3, 1);
	mesh.GiveDataWithUpload();
	EXPECT_TRUE(mesh.IsUploadedOnce());
	mesh.AddVertex(Vec3(1, 2, 3));
	mesh.AddSurface({ 0, 0, 0 });
	mesh.Finalize();
	// The byte form is taken while the data is still there, because Serialize itself is refused
	// after the release. The Unserialize case below needs it as valid input, so that only the
	// release can be the cause of the error.
	const Buffer form = mesh.Serialize();
	mesh.ReleaseData();
	EXPECT_TRUE(mesh.IsReleased());
	// The capacity and sizes remain readable after the release and match those of the mesh that
	// kept its data.
	EXPECT_EQ(mesh.GetVertexCount(), 3u);
	EXPECT_EQ(mesh.GetIndexCount(), 3u);
	EXPECT_EQ(mesh.GetVertexDataSize(), kept.GetVertexDataSize());
	const std::pair<const char*, std::function<void()>> refused[] = {
		{ "GetVertexCoord", [&]() { CoordOf(mesh, 0); } },
		{ "GetVertexNormal", [&]() { mesh.GetVertexNormal(0); } },
		{ "GetSurface", [&]() { mesh.GetSurface(0); } },
		{ "SetVertexCoord", [&]() { mesh.SetVertexCoord(0, Vec3(0, 0, 0)); } },
		{ "AddVertex", [&]() { mesh.AddVertex(Vec3(0, 0, 0)); } },
		{ "SetSurface", [&]() { mesh.SetSurface(0, { 0, 0, 0 }); } },
		{ "UpdateAllNormals", [&]() { mesh.UpdateAllNormals(); } },
		{ "Clear", [&]() { mesh.Clear(); } },
		{ "Serialize", [&]() { mesh.Serialize(); } },
		{ "Unserialize", [&]() { Buffer b = form; mesh.Unserialize(b); } },
		{ "copy", [&]() { Render copy(mesh); } },
		{ "GetVertexData", [&]() { mesh.GetVertexData(); } },
		{ "GetIndexData", [&]() { mesh.GetIndexData(); } },
		// Marked changed, it would go up again without data.
		{ "Update", [&]() { mesh.Update(); } },
	};
	// The message is compared in full, so a refusal for another reason, such as an index out of
	// range, does not count. An exception of another type would end the test.
	for (const auto& [name, use] : refused) {
		try {
			use();
			ADD_FAILURE() << name << " was not refused";
		} catch (const std::runtime_error& e) {
			EXPECT_EQ(std::string(e.what()), "mesh of 3 vertices holds none of them: they went to the renderer with its upload")
				<< name;
		}
	}
	// The refused AddVertex must leave the next vertex number as it was.
	EXPECT_EQ(mesh.GetNextVertex(), 1u);
}

TEST(MeshTest, CreateQuad) {
	// The quad is centred on the origin: width 2 and height 4 put the corners at x = -1 and 1 and
	// y = -2 and 2.
	std::unique_ptr<Render> quad(Render::CreateQuad(2, 4, 0, 0, 1, 1));
	EXPECT_EQ(quad->GetType(), Mesh::MT_RENDER);
	EXPECT_TRUE(quad->IsFinal());
	ExpectVec3(CoordOf(*quad, 0), -1, -2, 0);
	ExpectVec3(CoordOf(*quad, 2), 1, 2, 0);
	EXPECT_EQ(TexOf(*quad, 2), Vec2<float>(1, 1));
	EXPECT_EQ(TexOf(*quad, 1), Vec2<float>(1, 0));
	EXPECT_EQ(TexOf(*quad, 3), Vec2<float>(0, 1));
	EXPECT_EQ(quad->GetVertexTint(3).a, 1.0f);
	ExpectVec3(quad->GetVertexNormal(3), 0, 0, 0);
	// Both triangles share the diagonal between vertices 0 and 2, the opposite corners.
	ExpectSurface(*quad, 0, 2, 3, 0);
	ExpectSurface(*quad, 1, 0, 1, 2);
	// A new quad starts at 0 although it is already filled, as adding vertices does not count as a
	// change.
	EXPECT_EQ(quad->GetUpdatedCount(), 0u);

	std::unique_ptr<Render> same(Render::CreateQuad(2, 4, Vec2<float>(0, 0), Vec2<float>(1, 1)));
	EXPECT_EQ(std::memcmp(same->GetVertexData(), quad->GetVertexData(), quad->GetVertexDataSize()), 0);
}

TEST(MeshTest, FaceNormalsTakeTheLastTriangle) {
	Render mesh(4, 3);
	mesh.AddVertex(Vec3(0, 0, 0));
	mesh.AddVertex(Vec3(1, 0, 0));
	mesh.AddVertex(Vec3(0, 1, 0));
	mesh.AddVertex(Vec3(0, 0, 1));
	mesh.AddSurface({ 0, 1, 2 });
	// The edges from vertex 0 are (1, 0, 0) and (0, 1, 0), and their cross product is (0, 0, 1).
	// Swapping two corners of the triangle would turn the normal round.
	mesh.UpdateNormals({ 0 });
	for (Mesh::index_t v = 0; v < 3; v++) {
		ExpectVec3(mesh.GetVertexNormal(v), 0, 0, 1);
	}
	EXPECT_EQ(mesh.GetUpdatedCount(), 1u);

	// Vertex 0 is shared: it keeps the second triangle's normal, not a sum.
	mesh.AddSurface({ 0, 2, 3 });
	// The second triangle has the edges (0, 1, 0) and (0, 0, 1), giving (1, 0, 0). Triangles are
	// handled in order, so the later one wins at vertices 0 and 2. The whole call moves the
	// counter by one, not by one per triangle.
	mesh.UpdateAllNormals();
	ExpectVec3(mesh.GetVertexNormal(0), 1, 0, 0);
	ExpectVec3(mesh.GetVertexNormal(1), 0, 0, 1);
	ExpectVec3(mesh.GetVertexNormal(3), 1, 0, 0);
	EXPECT_EQ(mesh.GetUpdatedCount(), 2u);

	// A triangle without area has no face normal: its vertices get zero.
	mesh.AddSurface({ 1, 1, 1 });
	// Normalising a zero vector with Vec3::Normalize gives NaN, so the zero expected here needs a
	// case of its own.
	mesh.UpdateNormals({ 2 });
	ExpectVec3(mesh.GetVertexNormal(1), 0, 0, 0);

	Render empty(1, 1);
	// The call counts as a change even when there is no triangle to work on.
	empty.UpdateAllNormals();
	EXPECT_EQ(empty.GetUpdatedCount(), 1u);
}

TEST(MeshTest, AveragedNormalsAreNotNormalised) {
	Render mesh(3, 0);
	mesh.AddVertex(Vec3(), Vec2<float>(), kWhite, Vec3(0, 0, 1));
	mesh.AddVertex(Vec3(), Vec2<float>(), kWhite, Vec3(1, 0, 0));
	mesh.AddVertex(Vec3(), Vec2<float>(), kWhite, Vec3(0, 1, 0));
	// The sum (1, 0, 1) is divided by the count 2 and written to both listed vertices. The result
	// has a length of about 0.71, and vertex 2, which is not listed, keeps its normal.
	mesh.AverageNormals({ 0, 1 });
	ExpectVec3(mesh.GetVertexNormal(0), 0.5f, 0, 0.5f);
	ExpectVec3(mesh.GetVertexNormal(1), 0.5f, 0, 0.5f);
	ExpectVec3(mesh.GetVertexNormal(2), 0, 1, 0);
	EXPECT_EQ(mesh.GetUpdatedCount(), 0u);
	// A vertex listed twice counts twice.
	mesh.AverageNormals({ 2, 2, 0 });
	// Vertex 2 enters twice with (0, 1, 0) and vertex 0 once with (0.5, 0, 0.5): the sum (0.5, 2,
	// 0.5) is divided by 3.
	ExpectVec3(mesh.GetVertexNormal(0), 0.5f / 3, 2.0f / 3, 0.5f / 3);
}

TEST(MeshTest, RectangleBuilders) {
	Rectangle rect;
	EXPECT_TRUE(rect.IsFinal());
	EXPECT_TRUE(AllZero(rect.GetVertexData(), rect.GetVertexDataSize()));
	EXPECT_TRUE(AllZero(rect.GetIndexData(), rect.GetIndexDataSize()));
	// The test compares with this value because it does not rely on what the constructor leaves in
	// the counter.
	const uint64_t before = rect.GetUpdatedCount();

	// Vertex 0 takes the first x and the second y, vertex 3 the first x and the first y, and
	// vertex 2 the second x and the first y. The last argument, false, writes default texture
	// coordinates; true, used further down, keeps the present ones.
	rect.SetCoords(Vec2<float>(0, 0), Vec2<float>(10, 5), 0.5f, false);
	EXPECT_EQ(rect.GetUpdatedCount(), before + 1);
	Vec3 coord;
	Vec2<float> tex;
	rect.GetVertex(0, &coord, &tex);
	ExpectVec3(coord, 0, 5, 0.5f);
	EXPECT_EQ(tex, Vec2<float>(0, 1));
	rect.GetVertex(3, &coord, &tex);
	ExpectVec3(coord, 0, 0, 0.5f);
	EXPECT_EQ(tex, Vec2<float>(0, 0));
	ExpectVec3(CoordOf(rect, 2), 10, 0, 0.5f);
	ExpectSurface(rect, 0, 0, 3, 2);
	ExpectSurface(rect, 1, 0, 1, 2);
	EXPECT_EQ(rect.GetVertexTint(1).g, 1.0f);

	// Kept texture coordinates survive new corners; the tint is copied in.
	rect.SetCoordsTextureRegion(Vec2<float>(0, 0), Vec2<float>(1, 1), Vec2<size_t>(0, 0), Vec2<size_t>(63, 31),
		Vec2<size_t>(64, 32), 0);
	// Pixel positions are divided by the texture size plus one: 63 / (64 + 1) across and 31 / (32
	// + 1) down.
	EXPECT_EQ(TexOf(rect, 1), Vec2<float>(63.0f / 65.0f, 31.0f / 33.0f));
	EXPECT_EQ(TexOf(rect, 3), Vec2<float>(0, 0));
	rect.SetTintColor(types::Color(0.5f, 0.25f, 0.0f, 1.0f));
	rect.SetCoords(Vec2<float>(-1, 1), Vec2<float>(1, -1), 0, true);
	EXPECT_EQ(TexOf(rect, 1), Vec2<float>(63.0f / 65.0f, 31.0f / 33.0f));
	EXPECT_EQ(rect.GetVertexTint(2).g, 0.25f);

	const Rectangle built(Vec2<float>(0, 0), Vec2<float>(10, 5), 0.5f);
	// Two rectangles built from the same arguments must match byte for byte, so no part of a
	// vertex may be left unset.
	EXPECT_EQ(std::memcmp(built.GetVertexData(), Rectangle(Vec2<float>(0, 0), Vec2<float>(10, 5), 0.5f).GetVertexData(),
				  built.GetVertexDataSize()),
		0);
	ExpectVec3(CoordOf(built, 0), 0, 5, 0.5f);
}

// A graphics module that counts how often its viewport is read.
class CountingGraphics : public test::NullGraphics {
public:
	using test::NullGraphics::NullGraphics;
	uint16_t GetViewportWidth() const override {
		width_reads++;
		return test::NullGraphics::GetViewportWidth();
	}
	uint16_t GetViewportHeight() const override {
		height_reads++;
		return test::NullGraphics::GetViewportHeight();
	}
	// The counters are mutable because the overridden getters are const.
	mutable int width_reads = 0;
	mutable int height_reads = 0;
};

TEST(MeshTest, TiledCoordinatesRepeatAtTheTexturePixelSize) {
	Rectangle rect;
	// No Engine exists yet, so there is no viewport to take the pixel size from and the call
	// throws. Once one is constructed below, the call works although the rectangle is not handed
	// the engine.
	EXPECT_THROW(rect.SetCoordsTiled(Vec2<float>(-1, 1), Vec2<float>(1, -1), Vec2<size_t>(64, 64), 0),
		std::runtime_error);

	CountingGraphics graphics(1024, 768);
	Engine engine(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &graphics, nullptr,
		nullptr, nullptr);
	// The whole viewport (2 x 2 units) with a 64 x 32 texture: 1024 / 64 = 16
	// repeats across; the height runs from bottom -1 to top 1, 768 / 32 = 24.
	rect.SetCoordsTiled(Vec2<float>(-1, 1), Vec2<float>(1, -1), Vec2<size_t>(64, 32), 0.25f);
	// One read of each dimension per call is expected; a second read would show up here.
	EXPECT_EQ(graphics.width_reads, 1);
	EXPECT_EQ(graphics.height_reads, 1);
	ExpectVec3(CoordOf(rect, 0), -1, 1, 0.25f);
	ExpectVec3(CoordOf(rect, 2), 1, -1, 0.25f);
	EXPECT_EQ(TexOf(rect, 0), Vec2<float>(0, 0));
	EXPECT_EQ(TexOf(rect, 1), Vec2<float>(16, 0));
	EXPECT_EQ(TexOf(rect, 2), Vec2<float>(16, 24));
	EXPECT_EQ(TexOf(rect, 3), Vec2<float>(0, 24));

	graphics.ResizeWindow(512, 384);
	// The rectangle now covers half of each axis of a 512 x 384 viewport, 256 x 192 pixels, so the
	// texture repeats 256 / 64 = 4 and 192 / 32 = 6 times. The new size must be read again, not
	// remembered from the call before.
	rect.SetCoordsTiled(Vec2<float>(-1, 1), Vec2<float>(0, 0), Vec2<size_t>(64, 32), 0);
	EXPECT_EQ(TexOf(rect, 2), Vec2<float>(4, 6));
}

TEST(MeshTest, RectangleToRenderNegatesY) {
	auto* rect = new Rectangle(Vec2<float>(0, 0), Vec2<float>(4, 2), 0.5f);
	// Vertex 3 starts at y = 0, where a change of sign would not show, so it is moved to y = 2
	// first.
	rect->SetVertex(3, Vec3(0, 2, 0.5f));
	std::unique_ptr<Render> copy(rect->CopyAsRender());
	EXPECT_EQ(copy->GetType(), Mesh::MT_RENDER);
	EXPECT_FALSE(copy->IsFinal());
	ExpectVec3(CoordOf(*copy, 3), 0, -2, 0.5f);
	EXPECT_EQ(TexOf(*copy, 3), TexOf(*rect, 3));
	ExpectSurface(*copy, 0, 0, 3, 2);
	// The second triangle lists its corners in reverse, 2 1 0 instead of the 0 1 2 of the
	// rectangle, while the first keeps its order.
	ExpectSurface(*copy, 1, 2, 1, 0);

	// The rectangle is held by a plain pointer because this call ends its life; the copy to
	// compare with has to be taken before it.
	std::unique_ptr<Render> converted(rect->ConvertToRender());  // rect is gone
	EXPECT_EQ(std::memcmp(converted->GetVertexData(), copy->GetVertexData(), copy->GetVertexDataSize()), 0);
}

// Uses three of four vertices and one of two triangles, so that the used counts differ from the
// capacities and a mix-up between them is noticed on reading.
Render MakeFilled() {
	Render mesh(4, 2);
	mesh.AddVertex(Vec3(0, 0, 0), Vec2<float>(0, 1), kWhite, Vec3(0, 0, 1));
	mesh.AddVertex(Vec3(1, 0, 0), Vec2<float>(1, 1), kWhite, Vec3(0, 0, 1));
	mesh.AddVertex(Vec3(1, 1, 0), Vec2<float>(1, 0), kWhite, Vec3(0, 0, 1));
	mesh.AddSurface({ 0, 1, 2 });
	mesh.Finalize();
	return mesh;
}

TEST(MeshTest, SerialisationRoundTrip) {
	const Render source = MakeFilled();
	Buffer buffer = source.Serialize();
	Render target(4, 2);
	// Puts the counter at 1 before reading. The 2 expected afterwards shows that reading advances
	// the target's own counter and does not take over the 0 of the source.
	target.Update();
	target.Unserialize(buffer);
	EXPECT_EQ(buffer.GetRemaining(), 0u);
	EXPECT_EQ(std::memcmp(target.GetVertexData(), source.GetVertexData(), source.GetVertexDataSize()), 0);
	EXPECT_EQ(std::memcmp(target.GetIndexData(), source.GetIndexData(), source.GetIndexDataSize()), 0);
	EXPECT_EQ(target.GetNextVertex(), 3u);
	EXPECT_EQ(target.GetNextSurface(), 1u);
	EXPECT_TRUE(target.IsFinal());
	EXPECT_EQ(target.GetUpdatedCount(), 2u);

	Data data(2, 1);
	data.AddVertex(Vec3(1, 2, 3), 0xdeadbeef);
	data.AddSurface({ 0, 0, 1 });
	Data data_copy(2, 1);
	// The final flag follows the source: this one was not finalised, so neither is its copy.
	data_copy.CopyFrom(data);
	EXPECT_EQ(data_copy.GetVertexDataValue(0), 0xdeadbeefu);
	EXPECT_FALSE(data_copy.IsFinal());
}

// Rewrites one Int item of a serialised mesh: item k (0-based) of the layout.
std::string WithInt(const Mesh& mesh, int item, int64_t value) {
	Buffer source = mesh.Serialize();
	Buffer out;
	// The stored value is read even when it is replaced, so the source stays in step with the
	// items that follow.
	const auto Put = [&](int k) {
		const int64_t stored = source.ReadInt();
		out.WriteInt(item == k ? value : stored);
	};
	Put(0);
	Put(1);
	Put(2);
	Put(3);
	// The two data blocks are items 4 and 8 and are passed on unchanged, which is why the numbers
	// given to Put skip 4.
	uint32_t size;
	auto block = source.ReadData(&size);
	out.WriteData(block.get(), size);
	Put(5);
	Put(6);
	Put(7);
	block = source.ReadData(&size);
	out.WriteData(block.get(), size);
	out.WriteBool(source.ReadBool());
	return out.ToString();
}

// An empty result means that the mesh accepted the bytes.
std::string UnserializeError(Mesh& target, const std::string& bytes) {
	Buffer buffer(bytes);
	try {
		target.Unserialize(buffer);
	} catch (const std::runtime_error& e) {
		return e.what();
	}
	return "";
}

TEST(MeshTest, UnserialisationRefusals) {
	const Render source = MakeFilled();
	const std::string good = source.Serialize().ToString();
	{
		Render bigger(5, 2);
		EXPECT_EQ(UnserializeError(bigger, good), "mesh read vertex count mismatch ( 4 != 5 )");
		EXPECT_EQ(bigger.GetUpdatedCount(), 0u);
	}
	// The item number follows WithInt: 0 is the mesh type, 1 the data type, 3 the next vertex, 5
	// the index count, 6 the triangle count and 7 the next triangle.
	struct Case {
		int item;
		int64_t value;
		std::string message;
	};
	const Case cases[] = {
		{ 0, 3, "mesh type mismatch" },
		{ 1, 2, "mesh data type mismatch" },
		{ 3, 5, "mesh read next vertex out of range ( 5 > 4 )" },
		{ 3, -1, "mesh read next vertex out of range ( -1 > 4 )" },
		{ 5, 9, "mesh read index count mismatch ( 9 != 6 )" },
		{ 6, 3, "mesh read surface count mismatch ( 3 != 2 )" },
		{ 7, 3, "mesh read next surface out of range ( 3 > 2 )" },
	};
	// Each case gets a fresh target, and a refused read must leave its counter at 0 so that
	// nothing is taken for a change.
	for (const Case& c : cases) {
		Render target(4, 2);
		EXPECT_EQ(UnserializeError(target, WithInt(source, c.item, c.value)), c.message) << c.item;
		EXPECT_EQ(target.GetUpdatedCount(), 0u);
	}
	{
		// The capacities match the source here, so the mesh type alone is what causes the refusal.
		Render other_kind(4, 2, Mesh::MT_RECTANGLE);
		EXPECT_EQ(UnserializeError(other_kind, good), "mesh type mismatch");
		Data data(4, 2);
		EXPECT_EQ(UnserializeError(data, good), "mesh type mismatch");
	}
	{
		// A vertex block of the wrong size.
		Buffer forged;
		// The four integers are the mesh type, the data type, the vertex count and the next
		// vertex. The block is one float short: 4 * 48 - 4 = 188 bytes.
		forged.WriteInt(2);
		forged.WriteInt(1);
		forged.WriteInt(4);
		forged.WriteInt(0);
		const std::string short_block(4 * 48 - 4, '\0');
		forged.WriteData(short_block.data(), static_cast<uint32_t>(short_block.size()));
		Render target(4, 2);
		EXPECT_EQ(UnserializeError(target, forged.ToString()), "mesh read vertex data size mismatch ( 188 != 192 )");
	}
	{
		// Triangles that point past the vertices never reach the renderer.
		Render target(4, 2);
		Buffer forged;
		forged.WriteInt(2);
		forged.WriteInt(1);
		forged.WriteInt(4);
		forged.WriteInt(0);
		const std::string vertices(4 * 48, '\0');
		forged.WriteData(vertices.data(), static_cast<uint32_t>(vertices.size()));
		forged.WriteInt(6);
		forged.WriteInt(2);
		forged.WriteInt(2);
		// Vertices run from 0 to 3, so 3 is still accepted and 4 is the first index out of range.
		// The bound is the vertex count of 4, not the next vertex, which is 0 in this form.
		const uint32_t indices[6] = { 0, 1, 2, 3, 4, 0 };
		forged.WriteData(indices, sizeof(indices));
		forged.WriteBool(true);
		EXPECT_EQ(UnserializeError(target, forged.ToString()), "mesh read index out of range ( 4 >= 4 )");
		// The indices are checked before any is stored: even the valid first triangle must not be
		// left in the target.
		EXPECT_TRUE(AllZero(target.GetIndexData(), target.GetIndexDataSize()));
		EXPECT_FALSE(target.IsFinal());
	}
	{
		// Cut short: the buffer's own error surfaces.
		Render target(4, 2);
		// Three bytes off the end cut into the closing flag, after all the other items were read.
		// The rfind call with position 0 tests for a prefix, since the rest of the message depends
		// on where the buffer ended.
		EXPECT_EQ(UnserializeError(target, good.substr(0, good.size() - 3)).rfind("buffer ends prematurely", 0), 0u);
	}
}

}  // namespace
