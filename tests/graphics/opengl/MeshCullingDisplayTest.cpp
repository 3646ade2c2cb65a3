// A large mesh drawn without the parts outside the view gives the pixels and
// depths of drawing all of it, for views that cut it in different places.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ObjectLink.h"
#include "graphics/opengl/Mesh.h"
#include "scene/actor/Instanced.h"
#include "scene/actor/Mesh.h"
#include "support/LitWorld.h"
#include "types/Color.h"
#include "types/mesh/Render.h"

namespace mesh_culling {

constexpr uint16_t kW = 128;
constexpr uint16_t kH = 96;
constexpr int kCells = 64;
constexpr float kCell = 0.05f;
constexpr float kSpan = kCells * kCell;

// A grid of cells on the ground plane, two layers of each cell in turn (the
// second blends over the first), both windings, textured corner to corner
// with slanted normals: far more triangles than one run.
types::mesh::Render* Grid() {
	auto* mesh = new types::mesh::Render(kCells * kCells * 8, kCells * kCells * 8);
	const types::Color::rgba_t white(1.0f, 1.0f, 1.0f, 1.0f);
	const types::Color::rgba_t half(0.6f, 1.0f, 0.7f, 0.5f);
	for (int row = 0; row < kCells; row++) {
		for (int col = 0; col < kCells; col++) {
			const float x = -kSpan / 2 + col * kCell;
			const float z = -kSpan / 2 + row * kCell;
			const types::Vec3 normal(0.1f * (col % 5), 1.0f, 0.1f * (row % 3));
			for (const auto& tint : { white, half }) {
				const auto a = mesh->AddVertex(types::Vec3(x, 0.0f, z), { 0.0f, 0.0f }, tint, normal);
				const auto b = mesh->AddVertex(types::Vec3(x + kCell, 0.0f, z), { 1.0f, 0.0f }, tint, normal);
				const auto c = mesh->AddVertex(types::Vec3(x + kCell, 0.0f, z + kCell), { 1.0f, 1.0f }, tint, normal);
				const auto d = mesh->AddVertex(types::Vec3(x, 0.0f, z + kCell), { 0.0f, 1.0f }, tint, normal);
				mesh->AddSurface({ a, b, c });
				mesh->AddSurface({ c, d, a });
				mesh->AddSurface({ c, b, a });
				mesh->AddSurface({ a, d, c });
			}
		}
	}
	mesh->Finalize();
	return mesh;
}

struct View {
	const char* name;
	types::Vec3 camera_position;
	float scale;
};

class MeshCullingDisplayTest : public ::testing::TestWithParam<View> {
protected:
	void SetUp() override {
		auto* grid = new scene::actor::Mesh("grid", Grid());
		grid->SetTexture(&m_view.texture);
		m_terrain = new scene::actor::Instanced(grid);
		// Copies side by side, as the map repeats around the world.
		for (const float x : { -kSpan, 0.0f, kSpan }) {
			m_terrain->AddInstance({ x, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f });
		}
		m_view.world.AddActor(m_terrain);
	}
	void TearDown() override {
		m_view.world.RemoveActor(m_terrain);
		delete m_terrain;
	}

	struct Frame {
		std::vector<unsigned char> colors;
		std::vector<float> depths;
		GLuint primitives = 0;
	};

	Frame Draw() {
		Frame frame;
		GLuint query = 0;
		glGenQueries(1, &query);
		glBeginQuery(GL_PRIMITIVES_GENERATED, query);
		m_view.Draw();
		glEndQuery(GL_PRIMITIVES_GENERATED);
		glGetQueryObjectuiv(query, GL_QUERY_RESULT, &frame.primitives);
		glDeleteQueries(1, &query);
		frame.colors = m_view.ReadColors();
		frame.depths = m_view.ReadDepths();
		return frame;
	}

	graphics::opengl::Mesh* GpuMesh() const {
		auto* link = m_terrain->GetGraphicsObject();
		return link ? static_cast<graphics::opengl::Mesh*>(link->GetDstObject<graphics::opengl::Actor>()) : nullptr;
	}

	test::LitWorld m_view { "culling", kW, kH };
	scene::actor::Instanced* m_terrain = nullptr;
};

TEST_P(MeshCullingDisplayTest, TheCutDrawingEqualsTheWholeOne) {
	// The first frame makes the mesh's GPU side.
	m_view.camera.SetScale({ 0.01f, 0.01f, 0.01f });
	Draw();
	auto* mesh = GpuMesh();
	ASSERT_NE(mesh, nullptr);

	const auto& view = GetParam();
	m_view.camera.SetPosition(view.camera_position);
	m_view.camera.SetScale({ view.scale, view.scale, view.scale });
	const Frame cut = Draw();
	mesh->SetCulling(false);
	const Frame whole = Draw();
	// Both were drawn: the kept background picture was never put back.
	ASSERT_EQ(m_view.Restores(), 0u);

	size_t drawn = 0;
	for (size_t i = 3; i < whole.colors.size(); i += 4) {
		drawn += whole.colors[i] ? 1 : 0;
	}
	EXPECT_GT(drawn, 0u) << "the view shows nothing of the mesh";
	EXPECT_TRUE(cut.colors == whole.colors) << "pixels differ";
	EXPECT_TRUE(cut.depths == whole.depths) << "depths differ";
	// Each view leaves some of the copies out, so less was drawn.
	EXPECT_LT(cut.primitives, whole.primitives);
}

INSTANTIATE_TEST_SUITE_P(Views, MeshCullingDisplayTest,
	::testing::Values(
		// The middle copy covers the window; the others are beside it.
		View { "Middle", { 0.0f, 0.0f, 0.0f }, 1.0f },
		// Across the seam between two copies, each in part.
		View { "Seam", { kSpan / 2, 0.0f, 0.0f }, 1.0f },
		// Close up, a corner of one copy.
		View { "CloseUp", { 0.3f, 0.2f, 0.0f }, 3.0f },
		// Far out: the mesh is small, much of it beyond the depth range.
		View { "FarOut", { 0.0f, 0.0f, 0.0f }, 0.08f }),
	[](const auto& info) { return std::string(info.param.name); });

}  // namespace mesh_culling
