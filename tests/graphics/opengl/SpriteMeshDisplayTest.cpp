// Sprites and meshes drawn by the render routines on a real context: what a
// frame shows, depth order, picking through a data mesh, captures and
// instanced batches.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "graphics/opengl/Actor.h"
#include "graphics/opengl/OpenGL.h"
#include "graphics/opengl/routine/Routine.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Scene.h"
#include "scene/actor/Instanced.h"
#include "scene/actor/Mesh.h"
#include "scene/actor/Sprite.h"
#include "support/ErrorOf.h"
#include "types/Color.h"
#include "types/Matrix44.h"
#include "types/mesh/Data.h"
#include "types/mesh/Render.h"
#include "types/texture/Texture.h"

namespace {

using scene::actor::Actor;
using types::texture::Texture;

constexpr uint16_t kMeshW = 128;
constexpr uint16_t kMeshH = 96;

// A quad in clip coordinates from (x1, y1) to (x2, y2), wound so that it
// faces away (the world pass culls front faces).
types::mesh::Render* MeshQuad(float x1, float y1, float x2, float y2, float z = 0.0f) {
	auto* mesh = new types::mesh::Render(4, 2);
	const types::Vec3 normal(0.0f, 0.0f, 1.0f);
	const types::Color::rgba_t white(1.0f, 1.0f, 1.0f, 1.0f);
	mesh->AddVertex(types::Vec3(x1, y1, z), { 0.0f, 0.0f }, white, normal);
	mesh->AddVertex(types::Vec3(x2, y1, z), { 1.0f, 0.0f }, white, normal);
	mesh->AddVertex(types::Vec3(x2, y2, z), { 1.0f, 1.0f }, white, normal);
	mesh->AddVertex(types::Vec3(x1, y2, z), { 0.0f, 1.0f }, white, normal);
	mesh->AddSurface({ 0, 1, 2 });
	mesh->AddSurface({ 2, 3, 0 });
	mesh->Finalize();
	return mesh;
}

// A two-sided quad on the ground plane (y fixed), which the world camera
// looks at from above.
types::mesh::Render* Ground(float x1, float z1, float x2, float z2, float y) {
	auto* mesh = new types::mesh::Render(4, 4);
	const types::Vec3 normal(0.0f, 1.0f, 0.0f);
	const types::Color::rgba_t white(1.0f, 1.0f, 1.0f, 1.0f);
	mesh->AddVertex(types::Vec3(x1, y, z1), { 0.0f, 0.0f }, white, normal);
	mesh->AddVertex(types::Vec3(x2, y, z1), { 1.0f, 0.0f }, white, normal);
	mesh->AddVertex(types::Vec3(x2, y, z2), { 1.0f, 1.0f }, white, normal);
	mesh->AddVertex(types::Vec3(x1, y, z2), { 0.0f, 1.0f }, white, normal);
	mesh->AddSurface({ 0, 1, 2 });
	mesh->AddSurface({ 2, 3, 0 });
	mesh->AddSurface({ 2, 1, 0 });
	mesh->AddSurface({ 0, 3, 2 });
	mesh->Finalize();
	return mesh;
}

class SpriteMeshDisplayTest : public ::testing::Test {
protected:
	void SetUp() override {
		m_gl = std::make_unique<graphics::opengl::OpenGL>("sprites and meshes", kMeshW, kMeshH, false, false);
		m_gl->Start();
		m_camera.SetAspectRatio(static_cast<float>(kMeshH) / kMeshW);
		// Looking straight down the z axis, so the picture is easy to predict.
		m_camera.SetAngle({ 0.0f, 0.0f, 0.0f });
		m_ui.SetCamera(&m_camera_ui);
		m_white.Fill(0, 0, 0, 0, types::Color(1.0f, 1.0f, 1.0f, 1.0f));
		m_gl->AddScene(&m_ui);
		m_gl->AddScene(&m_world);
	}
	void TearDown() override {
		m_gl->RemoveScene(&m_world);
		m_gl->RemoveScene(&m_ui);
		for (auto* actor : m_actors) {
			if (actor->GetScene()) {
				actor->GetScene()->RemoveActor(actor);
			}
			delete actor;
		}
		m_gl->Stop();
	}

	template <typename T>
	T* Keep(T* actor, scene::Scene* scene) {
		m_actors.push_back(actor);
		scene->AddActor(actor);
		return actor;
	}
	scene::actor::Mesh* UIMesh(types::mesh::Render* mesh, Actor::render_flag_t flags, float z = 0.5f) {
		auto* actor = Keep(new scene::actor::Mesh("mesh", mesh), &m_ui);
		actor->SetTexture(&m_white);
		actor->SetRenderFlags(flags | Actor::RF_IGNORE_CAMERA);
		actor->SetPosition({ 0.0f, 0.0f, z });
		return actor;
	}

	// Both routines, as the module's frame runs them, into the back buffer,
	// which is read before anything swaps it.
	void Frame() {
		m_gl->WithRenderLock([this]() {
			glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
			for (auto* routine : m_gl->GetRoutines()) {
				routine->Iterate();
			}
		});
		ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
	}
	// Window pixel with y counted from the bottom.
	std::array<int, 4> Pixel(int x, int y) {
		unsigned char rgba[4] = {};
		glReadBuffer(GL_BACK);
		glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
		return { rgba[0], rgba[1], rgba[2], rgba[3] };
	}
	void ExpectPixel(int x, int y, std::array<int, 3> rgb) {
		const auto got = Pixel(x, y);
		for (size_t i = 0; i < 3; i++) {
			EXPECT_NEAR(got[i], rgb[i], 2) << "channel " << i << " at " << x << "," << y;
		}
	}
	void SaveScreenshot(const std::string& name) {
		std::vector<unsigned char> pixels(static_cast<size_t>(kMeshW) * kMeshH * 3);
		glReadBuffer(GL_BACK);
		glPixelStorei(GL_PACK_ALIGNMENT, 1);
		glReadPixels(0, 0, kMeshW, kMeshH, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
		const std::filesystem::path dir = std::filesystem::path(TORVIN_BINARY_DIR) / "artifacts";
		std::filesystem::create_directories(dir);
		FILE* f = std::fopen((dir / name).c_str(), "wb");
		ASSERT_NE(f, nullptr);
		std::fprintf(f, "P6\n%d %d\n255\n", kMeshW, kMeshH);
		for (int y = kMeshH - 1; y >= 0; y--) {
			std::fwrite(&pixels[static_cast<size_t>(y) * kMeshW * 3], 1, static_cast<size_t>(kMeshW) * 3, f);
		}
		std::fclose(f);
	}
	// Where a point lands in window pixels (y from the bottom).
	std::array<float, 3> Project(const types::Matrix44& m, const types::Vec3& v) {
		float out[4];
		const float in[4] = { v.x, v.y, v.z, 1.0f };
		for (size_t r = 0; r < 4; r++) {
			out[r] = 0.0f;
			for (size_t c = 0; c < 4; c++) {
				out[r] += m[r * 4 + c] * in[c];
			}
		}
		return { (out[0] / out[3] + 1.0f) / 2.0f * kMeshW, (out[1] / out[3] + 1.0f) / 2.0f * kMeshH, out[2] / out[3] };
	}

	std::unique_ptr<graphics::opengl::OpenGL> m_gl;
	scene::Scene m_ui { "ui", scene::SCENE_TYPE_UI };
	scene::Scene m_world { "world", scene::SCENE_TYPE_WORLD };
	scene::Camera m_camera { scene::Camera::CT_ORTHOGRAPHIC };
	scene::Camera m_camera_ui { scene::Camera::CT_ORTHOGRAPHIC };
	Texture m_white { "white", 1, 1 };
	std::vector<Actor*> m_actors;
};

TEST_F(SpriteMeshDisplayTest, ATexturedSpriteAndALitMeshShowAtTheirPixels) {
	// The sprite: its texture red on the left half, blue on the right.
	Texture texture("sprite", 4, 1);
	texture.Fill(0, 0, 1, 0, types::Color(1.0f, 0.0f, 0.0f, 1.0f));
	texture.Fill(2, 0, 3, 0, types::Color(0.0f, 0.0f, 1.0f, 1.0f));
	auto* sprite = Keep(new scene::actor::Sprite("sprite", { 1.0f, 1.0f }, &texture,
							{ { 0.0f, 0.0f }, { 1.0f, 1.0f } }, { 0.0f, 0.0f }),
		&m_ui);
	sprite->SetRenderFlags(Actor::RF_IGNORE_CAMERA | Actor::RF_IGNORE_LIGHTING);
	// The lit mesh on the left, under one white ambient light; the other
	// light of the shader is neutral.
	scene::Light light;
	light.SetColor(types::Color(1.0f, 1.0f, 1.0f, 0.0f));
	m_ui.AddLight(&light);
	UIMesh(MeshQuad(-1.0f, -1.0f, -0.6f, 1.0f), 0);
	Frame();
	Frame();
	SaveScreenshot("sprite_and_mesh.ppm");
	// The sprite spans the middle half of the window.
	ExpectPixel(kMeshW / 2 - 16, kMeshH / 2, { 255, 0, 0 });
	ExpectPixel(kMeshW / 2 + 16, kMeshH / 2, { 0, 0, 255 });
	ExpectPixel(kMeshW / 2, kMeshH / 8, { 0, 0, 0 });
	// Half of the light's white as ambient, through the shader's contrast.
	const int lit = static_cast<int>((0.5f * 1.1f - 0.1f) * 255.0f + 0.5f);
	ExpectPixel(4, kMeshH / 2, { lit, lit, lit });
	ExpectPixel(30, kMeshH / 2, { 0, 0, 0 });
	// A sprite that left its scene alive is no longer drawn with it.
	m_ui.RemoveActor(sprite);
	Frame();
	ExpectPixel(kMeshW / 2 - 8, kMeshH / 2, { 0, 0, 0 });
}

TEST_F(SpriteMeshDisplayTest, LaterDepthsCoverEarlierOnes) {
	types::Color red(1.0f, 0.0f, 0.0f, 1.0f);
	types::Color green(0.0f, 1.0f, 0.0f, 1.0f);
	auto* a = UIMesh(MeshQuad(-1.0f, -1.0f, 0.5f, 1.0f), Actor::RF_IGNORE_LIGHTING | Actor::RF_USE_TINT, 0.8f);
	a->SetTintColor(red);
	auto* b = UIMesh(MeshQuad(-0.5f, -1.0f, 1.0f, 1.0f), Actor::RF_IGNORE_LIGHTING | Actor::RF_USE_TINT, 0.2f);
	b->SetTintColor(green);
	Frame();
	// Both stand at 0.5 in their first frame: the later one covers.
	ExpectPixel(kMeshW / 2, kMeshH / 2, { 0, 255, 0 });
	Frame();
	ExpectPixel(kMeshW / 2, kMeshH / 2, { 255, 0, 0 });
	ExpectPixel(4, kMeshH / 2, { 255, 0, 0 });
	ExpectPixel(kMeshW - 4, kMeshH / 2, { 0, 255, 0 });
	b->SetPosition({ 0.0f, 0.0f, 0.9f });
	Frame();
	ExpectPixel(kMeshW / 2, kMeshH / 2, { 0, 255, 0 });
}

TEST_F(SpriteMeshDisplayTest, PickingATerrainAnswersTheTileIndexPlusOneInsideAndZeroOutside) {
	m_world.SetCamera(&m_camera);
	// Four tiles in a row on the ground, each of two triangles carrying its
	// index + 1.
	const float size = 0.1f;
	const float x0 = -0.8f;
	const float z0 = 0.5f;
	const float y = -0.1f;
	const auto tiles = [&](uint32_t extra) {
		auto* data = new types::mesh::Data(16 + 3 * extra, 8 + extra);
		for (uint32_t i = 0; i < 4; i++) {
			const float x = x0 + i * size;
			const auto v0 = data->AddVertex({ x, y, z0 }, i + 1);
			const auto v1 = data->AddVertex({ x + size, y, z0 }, i + 1);
			const auto v2 = data->AddVertex({ x + size, y, z0 + size }, i + 1);
			const auto v3 = data->AddVertex({ x, y, z0 + size }, i + 1);
			data->AddSurface({ v0, v1, v2 });
			data->AddSurface({ v2, v3, v0 });
		}
		if (extra) {
			const auto v0 = data->AddVertex({ x0 + 4 * size, y, z0 }, 9);
			const auto v1 = data->AddVertex({ x0 + 5 * size, y, z0 }, 9);
			const auto v2 = data->AddVertex({ x0 + 5 * size, y, z0 + size }, 9);
			data->AddSurface({ v0, v1, v2 });
		}
		data->Finalize();
		return data;
	};
	auto* data = tiles(0);
	auto* terrain = Keep(new scene::actor::Mesh("terrain", Ground(x0, z0, x0 + 4 * size, z0 + size, y)), &m_world);
	terrain->SetTexture(&m_white);
	terrain->SetDataMesh(data);
	Frame();
	const auto matrix = m_camera.GetMatrix() * terrain->GetMatrix();
	std::vector<std::pair<common::RRAware::rr_id_t, uint32_t>> asked;
	for (uint32_t i = 0; i < 4; i++) {
		const auto at = Project(matrix, { x0 + i * size + size / 2.0f, y, z0 + size / 2.0f });
		ASSERT_GT(at[2], -1.0f);
		ASSERT_LT(at[2], 1.0f);
		ASSERT_GE(at[0], 0.0f);
		ASSERT_LT(at[0], kMeshW);
		ASSERT_GE(at[1], 0.0f);
		ASSERT_LT(at[1], kMeshH);
		asked.emplace_back(terrain->GetDataAt(static_cast<uint64_t>(at[0]), static_cast<uint64_t>(at[1])), i + 1);
	}
	const auto outside = Project(matrix, { x0 - size, y, z0 - size });
	asked.emplace_back(terrain->GetDataAt(static_cast<uint64_t>(outside[0]), static_cast<uint64_t>(outside[1])), 0);
	// A pixel beyond the window has no data either.
	asked.emplace_back(terrain->GetDataAt(kMeshW + 10, kMeshH + 10), 0);
	Frame();
	for (const auto& [id, expected] : asked) {
		const auto response = terrain->GetDataResponse(id);
		ASSERT_TRUE(response.is_ready);
		EXPECT_EQ(response.data, expected);
	}

	// A data mesh that changes is drawn whole, at its new size.
	auto* bigger = tiles(1);
	terrain->SetDataMesh(bigger);
	Frame();
	const auto at = Project(matrix, { x0 + 4.8f * size, y, z0 + 0.2f * size });
	const auto id = terrain->GetDataAt(static_cast<uint64_t>(at[0]), static_cast<uint64_t>(at[1]));
	Frame();
	EXPECT_EQ(terrain->GetDataResponse(id).data, 9u);
}

// A mesh that gives its data up with the upload goes up once: it is drawn,
// picked through its data mesh, which may change, and captured from what
// the GL holds; a second upload, for a GPU actor of its own, is refused
// where it would be asked for.
TEST_F(SpriteMeshDisplayTest, AMeshThatGivesItsDataUpIsDrawnPickedAndCapturedFromTheGLAlone) {
	m_world.SetCamera(&m_camera);
	const float y = -0.1f;
	auto* ground = Ground(-0.8f, 0.5f, -0.4f, 0.6f, y);
	ground->GiveDataWithUpload();
	const auto data_for = [&](uint32_t value) {
		auto* data = new types::mesh::Data(4, 2);
		const auto v0 = data->AddVertex({ -0.8f, y, 0.5f }, value);
		const auto v1 = data->AddVertex({ -0.4f, y, 0.5f }, value);
		const auto v2 = data->AddVertex({ -0.4f, y, 0.6f }, value);
		const auto v3 = data->AddVertex({ -0.8f, y, 0.6f }, value);
		data->AddSurface({ v0, v1, v2 });
		data->AddSurface({ v2, v3, v0 });
		data->Finalize();
		return data;
	};
	auto* terrain = Keep(new scene::actor::Mesh("terrain", ground), &m_world);
	terrain->SetTexture(&m_white);
	terrain->SetRenderFlags(Actor::RF_IGNORE_LIGHTING);
	terrain->SetDataMesh(data_for(3));
	Frame();
	EXPECT_TRUE(ground->IsReleased());
	EXPECT_THROW(ground->GetVertexData(), std::runtime_error);
	EXPECT_EQ(ground->GetIndexCount(), 12u);
	const auto at = Project(m_camera.GetMatrix() * terrain->GetMatrix(), { -0.6f, y, 0.55f });
	const auto x = static_cast<uint64_t>(at[0]);
	const auto yy = static_cast<uint64_t>(at[1]);
	const auto drawn = Pixel(static_cast<int>(x), static_cast<int>(yy));
	EXPECT_GT(drawn[0] + drawn[1] + drawn[2], 0);
	auto id = terrain->GetDataAt(x, yy);
	Frame();
	EXPECT_EQ(terrain->GetDataResponse(id).data, 3u);
	// A new data mesh leaves the drawn mesh where it is.
	terrain->SetDataMesh(data_for(5));
	Frame();
	id = terrain->GetDataAt(x, yy);
	Frame();
	EXPECT_EQ(terrain->GetDataResponse(id).data, 5u);
	EXPECT_EQ(Pixel(static_cast<int>(x), static_cast<int>(yy)), drawn);
	const auto capture = terrain->CaptureToTexture(new scene::Camera(scene::Camera::CT_ORTHOGRAPHIC), { 16, 8 });
	Frame();
	std::unique_ptr<Texture> picture(terrain->GetCaptureToTextureResult(capture));
	ASSERT_NE(picture, nullptr);
	EXPECT_EQ(picture->GetWidth(), 16u);

	// Its GPU actor cannot be made again: the renderer refuses to show again
	// a scene that holds it, and a scene to take it, in a wrapper too, where
	// their callers hear of it; the frames go on.
	auto* tile = Ground(0.0f, 0.0f, 0.04f, 0.04f, 0.0f);
	tile->GiveDataWithUpload();
	auto* tiles = Keep(new scene::actor::Instanced(new scene::actor::Mesh("tile", tile)), &m_world);
	Frame();
	ASSERT_TRUE(tile->IsReleased());
	const auto refusal = [](const std::string& name) {
		return "mesh actor " + name + " cannot be loaded again: its mesh went to the renderer with its first upload";
	};
	m_gl->RemoveScene(&m_world);
	EXPECT_EQ(test::ErrorOf([&]() { m_gl->AddScene(&m_world); }), refusal("terrain"));
	m_world.RemoveActor(terrain);
	EXPECT_EQ(test::ErrorOf([&]() { m_gl->AddScene(&m_world); }), refusal("tile"));
	m_world.RemoveActor(tiles);
	m_gl->AddScene(&m_world);
	scene::Camera other_camera(scene::Camera::CT_ORTHOGRAPHIC);
	scene::Scene other("other", scene::SCENE_TYPE_WORLD);
	other.SetCamera(&other_camera);
	m_gl->AddScene(&other);
	EXPECT_EQ(test::ErrorOf([&]() { other.AddActor(terrain); }), refusal("terrain"));
	EXPECT_EQ(test::ErrorOf([&]() { m_world.AddActor(terrain); }), refusal("terrain"));
	EXPECT_EQ(test::ErrorOf([&]() { other.AddActor(tiles); }), refusal("tile"));
	EXPECT_EQ(terrain->GetScene(), nullptr);
	EXPECT_EQ(tiles->GetScene(), nullptr);
	Frame();
	m_gl->RemoveScene(&other);
}

TEST_F(SpriteMeshDisplayTest, TwoCapturesInOneFrameGiveTwoTextures) {
	auto* mesh = UIMesh(MeshQuad(-1.0f, -1.0f, 1.0f, 1.0f), Actor::RF_IGNORE_LIGHTING | Actor::RF_USE_TINT);
	mesh->SetTintColor(types::Color(0.0f, 0.0f, 1.0f, 1.0f));
	Frame();
	const auto first = mesh->CaptureToTexture(new scene::Camera(scene::Camera::CT_ORTHOGRAPHIC), { 16, 8 });
	const auto second = mesh->CaptureToTexture(new scene::Camera(scene::Camera::CT_ORTHOGRAPHIC), { 8, 4 });
	Frame();
	std::unique_ptr<Texture> a(mesh->GetCaptureToTextureResult(first));
	std::unique_ptr<Texture> b(mesh->GetCaptureToTextureResult(second));
	ASSERT_NE(a, nullptr);
	ASSERT_NE(b, nullptr);
	EXPECT_NE(a.get(), b.get());
	EXPECT_EQ(a->GetWidth(), 16u);
	EXPECT_EQ(a->GetHeight(), 8u);
	EXPECT_EQ(b->GetWidth(), 8u);
	EXPECT_EQ(b->GetHeight(), 4u);
	EXPECT_EQ(a->GetPixel(3, 3) & 0x00ffffffu, 0x00ff0000u);
	EXPECT_EQ(b->GetPixel(1, 1) & 0x00ffffffu, 0x00ff0000u);
	// And the mesh was still drawn on screen.
	ExpectPixel(kMeshW / 2, kMeshH / 2, { 0, 0, 255 });
}

TEST_F(SpriteMeshDisplayTest, TheInstanceBeyondTheFirstBatchIsDrawn) {
	m_world.SetCamera(&m_camera);
	auto* inner = new scene::actor::Mesh("tile", Ground(0.0f, 0.0f, 0.04f, 0.04f, 0.0f));
	inner->SetTexture(&m_white);
	inner->SetRenderFlags(Actor::RF_IGNORE_LIGHTING);
	auto* instanced = Keep(new scene::actor::Instanced(inner), &m_world);
	// 224 instances stacked on one spot, the 225th elsewhere.
	for (int i = 0; i < 224; i++) {
		instanced->AddInstance({ -0.7f, 0.1f, 0.3f }, { 0.0f, 0.0f, 0.0f });
	}
	instanced->AddInstance({ -0.3f, 0.1f, 0.8f }, { 0.0f, 0.0f, 0.0f });
	Frame();
	Frame();
	const auto& matrices = instanced->GetInstanceMatrices();
	ASSERT_EQ(matrices.size(), 225u);
	const auto first = Project(m_camera.GetMatrix() * matrices[0], { 0.02f, 0.0f, 0.02f });
	const auto last = Project(m_camera.GetMatrix() * matrices[224], { 0.02f, 0.0f, 0.02f });
	ASSERT_GT(last[2], -1.0f);
	ASSERT_LT(last[2], 1.0f);
	SaveScreenshot("instances.ppm");
	ExpectPixel(static_cast<int>(first[0]), static_cast<int>(first[1]), { 255, 255, 255 });
	ExpectPixel(static_cast<int>(last[0]), static_cast<int>(last[1]), { 255, 255, 255 });
}

}  // namespace
