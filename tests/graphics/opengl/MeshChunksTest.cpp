// Which runs of a mesh's triangles a view can leave out: only those wholly
// outside it, joined into ranges in drawing order.
#include "graphics/opengl/MeshChunks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "types/Matrix44.h"
#include "types/Vec3.h"
#include "types/mesh/Render.h"

namespace {

using graphics::opengl::MeshChunks;
typedef MeshChunks::range_t range_t;

constexpr uint32_t kRun = MeshChunks::TRIANGLES * 3;

// Two rows of 128 unit quads along x, the second at y = 10: 256 triangles a
// row, four runs of 32 quads each.
std::unique_ptr<types::mesh::Render> TwoRows() {
	auto mesh = std::make_unique<types::mesh::Render>(1024, 512);
	for (const float y : { 0.0f, 10.0f }) {
		for (int i = 0; i < 128; i++) {
			const float x = static_cast<float>(i);
			const auto a = mesh->AddVertex(types::Vec3(x, y, 0.0f));
			const auto b = mesh->AddVertex(types::Vec3(x + 1.0f, y, 0.0f));
			const auto c = mesh->AddVertex(types::Vec3(x + 1.0f, y + 1.0f, 0.0f));
			const auto d = mesh->AddVertex(types::Vec3(x, y + 1.0f, 0.0f));
			mesh->AddSurface({ a, b, c });
			mesh->AddSurface({ c, d, a });
		}
	}
	mesh->Finalize();
	return mesh;
}

types::Matrix44 Identity() {
	types::Matrix44 m;
	m.ScaleMatrix(1.0f, 1.0f, 1.0f);
	return m;
}

// x' = x * sx + tx, y' = y * sy + ty.
types::Matrix44 View(float sx, float tx, float sy, float ty) {
	types::Matrix44 scale;
	scale.ScaleMatrix(sx, sy, 1.0f);
	types::Matrix44 move;
	move.TranslationMatrix(tx, ty, 0.0f);
	return move * scale;
}

types::Matrix44 Moved(float x, float y, float z) {
	types::Matrix44 m;
	m.TranslationMatrix(x, y, z);
	return m;
}

struct Case {
	const char* name;
	types::Matrix44 world;
	types::Matrix44 instance;
	std::vector<range_t> expected;
};

class MeshChunksVisibleTest : public ::testing::TestWithParam<Case> {};

TEST_P(MeshChunksVisibleTest, LeavesOutOnlyRunsWhollyOutside) {
	const auto mesh = TwoRows();
	MeshChunks chunks;
	chunks.Build(mesh.get());
	ASSERT_FALSE(chunks.IsEmpty());
	EXPECT_EQ(chunks.GetIndexCount(), mesh->GetIndexCount());
	std::vector<range_t> visible = { { 7, 7 } };
	chunks.FindVisible(GetParam().world, GetParam().instance, visible);
	ASSERT_EQ(visible.size(), GetParam().expected.size());
	for (size_t i = 0; i < visible.size(); i++) {
		EXPECT_EQ(visible[i].first, GetParam().expected[i].first) << "range " << i;
		EXPECT_EQ(visible[i].count, GetParam().expected[i].count) << "range " << i;
	}
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Views, MeshChunksVisibleTest,
	::testing::Values(
		// x 0 … 128 → -1 … 0, y 0 … 11 → -1 … -0.5625.
		Case { "AllInside", View(1.0f / 128, -1.0f, 1.0f / 22, -1.0f), Identity(), { { 0, 8 * kRun } } },
		// x ≤ 80 is in view: runs 0 … 2 of each row, the third only in part.
		Case { "RightPartOfBothRowsOut", View(1.0f / 40, -1.0f, 1.0f / 8, -1.0f), Identity(),
			{ { 0, 3 * kRun }, { 4 * kRun, 3 * kRun } } },
		// The fourth run of each row ends where the view begins (x = 96):
		// touching the edge keeps it.
		Case { "TouchingTheEdgeStays", View(1.0f / 16, -7.0f, 1.0f / 8, -1.0f), Identity(),
			{ { 2 * kRun, 2 * kRun }, { 6 * kRun, 2 * kRun } } },
		// y 10 … 11 → 1.5 … 1.75: the second row is above the view.
		Case { "SecondRowAbove", View(1.0f / 128, -1.0f, 1.0f / 4, -1.0f), Identity(), { { 0, 4 * kRun } } },
		// The instance takes the mesh beyond the far plane.
		Case { "InstanceBehindTheView", View(1.0f / 128, -1.0f, 1.0f / 22, -1.0f), Moved(0.0f, 0.0f, 2.5f), {} },
		// The instance's own move puts the first row's first half out.
		Case { "InstanceMovesPartOut", View(1.0f / 64, -1.0f, 1.0f / 22, -1.0f), Moved(-70.0f, 0.0f, 0.0f),
			{ { 2 * kRun, 2 * kRun }, { 6 * kRun, 2 * kRun } } },
		Case { "NotANumberKeepsEverything", View(kNaN, -1.0f, 1.0f / 8, -1.0f), Moved(1000.0f, 0.0f, 0.0f),
			{ { 0, 8 * kRun } } }),
	[](const auto& info) { return std::string(info.param.name); });

TEST(MeshChunksTest, SmallOrNoMeshesAreNotCut) {
	MeshChunks chunks;
	chunks.Build(nullptr);
	EXPECT_TRUE(chunks.IsEmpty());
	// One run's worth of triangles is drawn whole.
	types::mesh::Render mesh(3 * MeshChunks::TRIANGLES, MeshChunks::TRIANGLES);
	for (uint32_t i = 0; i < MeshChunks::TRIANGLES; i++) {
		const auto a = mesh.AddVertex(types::Vec3(1000.0f, 0.0f, 0.0f));
		const auto b = mesh.AddVertex(types::Vec3(1001.0f, 0.0f, 0.0f));
		const auto c = mesh.AddVertex(types::Vec3(1001.0f, 1.0f, 0.0f));
		mesh.AddSurface({ a, b, c });
	}
	mesh.Finalize();
	chunks.Build(&mesh);
	EXPECT_TRUE(chunks.IsEmpty());
	// A rebuild forgets the earlier mesh.
	const auto rows = TwoRows();
	chunks.Build(rows.get());
	ASSERT_FALSE(chunks.IsEmpty());
	chunks.Build(&mesh);
	EXPECT_TRUE(chunks.IsEmpty());
	EXPECT_EQ(chunks.GetIndexCount(), 0u);
}

TEST(MeshChunksTest, RunsJustOutsideStayFarFromTheOrigin) {
	// Far from the origin one unit in the last place of a coordinate is
	// 1/128: a run that begins that much beyond the edge is drawn all the
	// same, one far beyond it is not.
	auto mesh = std::make_unique<types::mesh::Render>(1024, 512);
	for (int i = 0; i < 256; i++) {
		const float x = 100000.0f + static_cast<float>(i) * 0.5f;
		const auto a = mesh->AddVertex(types::Vec3(x, 0.0f, 0.0f));
		const auto b = mesh->AddVertex(types::Vec3(x + 0.5f, 0.0f, 0.0f));
		const auto c = mesh->AddVertex(types::Vec3(x + 0.5f, 1.0f, 0.0f));
		mesh->AddSurface({ a, b, c });
		mesh->AddSurface({ c, b, a });
	}
	mesh->Finalize();
	MeshChunks chunks;
	chunks.Build(mesh.get());
	// Each run covers 16 units of x; the view's right edge is 1/128 before
	// the second run begins, at x = 100016.
	std::vector<range_t> visible;
	chunks.FindVisible(View(1.0f, -100014.9921875f, 0.5f, -0.5f), Identity(), visible);
	ASSERT_EQ(visible.size(), 1u);
	EXPECT_EQ(visible[0].first, 0u);
	EXPECT_GE(visible[0].count, 2 * kRun);
	EXPECT_LT(visible[0].count, 8 * kRun);
	chunks.FindVisible(View(1.0f, -99000.0f, 0.5f, -0.5f), Identity(), visible);
	EXPECT_TRUE(visible.empty());
}

}  // namespace
