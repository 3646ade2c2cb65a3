// The world's first mesh put back from the kept picture: the same pixels and
// depths as drawing it, and a new drawing as soon as anything it depends on
// changed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/actor/Instanced.h"
#include "scene/actor/Mesh.h"
#include "support/LitWorld.h"
#include "types/Color.h"
#include "types/mesh/Render.h"
#include "types/texture/Texture.h"

namespace {

using scene::actor::Actor;
using types::texture::Texture;

constexpr uint16_t kW = 128;
constexpr uint16_t kH = 96;

typedef std::vector<unsigned char> picture_t;

// A two-sided tile on the ground plane, textured corner to corner.
types::mesh::Render* Tile(float size) {
	auto* mesh = new types::mesh::Render(4, 4);
	const types::Vec3 normal(0.3f, 1.0f, 0.2f);
	const types::Color::rgba_t white(1.0f, 1.0f, 1.0f, 1.0f);
	mesh->AddVertex(types::Vec3(0.0f, 0.0f, 0.0f), { 0.0f, 0.0f }, white, normal);
	mesh->AddVertex(types::Vec3(size, 0.0f, 0.0f), { 1.0f, 0.0f }, white, normal);
	mesh->AddVertex(types::Vec3(size, 0.0f, size), { 1.0f, 1.0f }, white, normal);
	mesh->AddVertex(types::Vec3(0.0f, 0.0f, size), { 0.0f, 1.0f }, white, normal);
	mesh->AddSurface({ 0, 1, 2 });
	mesh->AddSurface({ 2, 3, 0 });
	mesh->AddSurface({ 2, 1, 0 });
	mesh->AddSurface({ 0, 3, 2 });
	mesh->Finalize();
	return mesh;
}

// A quad over the whole window in clip coordinates at depth z, wound
// clockwise: the world pass culls front faces.
types::mesh::Render* Cover(float z) {
	auto* mesh = new types::mesh::Render(4, 2);
	const types::Vec3 normal(0.0f, 0.0f, 1.0f);
	const types::Color::rgba_t white(1.0f, 1.0f, 1.0f, 1.0f);
	mesh->AddVertex(types::Vec3(-1.0f, -1.0f, z), { 0.0f, 0.0f }, white, normal);
	mesh->AddVertex(types::Vec3(1.0f, -1.0f, z), { 1.0f, 0.0f }, white, normal);
	mesh->AddVertex(types::Vec3(1.0f, 1.0f, z), { 1.0f, 1.0f }, white, normal);
	mesh->AddVertex(types::Vec3(-1.0f, 1.0f, z), { 0.0f, 1.0f }, white, normal);
	mesh->AddSurface({ 0, 2, 1 });
	mesh->AddSurface({ 0, 3, 2 });
	mesh->Finalize();
	return mesh;
}

class BackgroundCacheDisplayTest : public ::testing::Test {
protected:
	void SetUp() override {
		m_white.Fill(0, 0, 0, 0, types::Color(1.0f, 1.0f, 1.0f, 1.0f));
		// The terrain: instances of a lit, textured tile, first in depth order.
		auto* tile = new scene::actor::Mesh("tile", Tile(0.3f));
		tile->SetTexture(&m_view.texture);
		m_terrain = new scene::actor::Instanced(tile);
		m_first = m_terrain->AddInstance({ -0.6f, 0.1f, 0.2f }, { 0.0f, 0.0f, 0.0f });
		m_terrain->AddInstance({ 0.1f, 0.1f, 0.5f }, { 0.0f, 0.0f, 0.0f });
		m_terrain->SetZIndex(0.1f);
		m_view.world.AddActor(m_terrain);
		// Then a red cover far back: it shows only where the terrain left the
		// depth buffer empty.
		m_cover = new scene::actor::Mesh("cover", Cover(0.999f));
		m_cover->SetTexture(&m_white);
		m_cover->SetRenderFlags(Actor::RF_IGNORE_CAMERA | Actor::RF_IGNORE_LIGHTING | Actor::RF_USE_TINT);
		m_cover->SetTintColor(types::Color(1.0f, 0.0f, 0.0f, 1.0f));
		m_cover->SetPosition({ 0.0f, 0.0f, 0.9f });
		m_view.world.AddActor(m_cover);
	}
	void TearDown() override {
		m_view.world.RemoveActor(m_cover);
		m_view.world.RemoveActor(m_terrain);
		delete m_cover;
		delete m_terrain;
	}

	uint64_t Restores() const { return m_view.Restores(); }

	picture_t Frame() {
		m_view.Draw();
		return m_view.ReadColors();
	}
	static size_t Count(const picture_t& picture, const std::function<bool(const unsigned char*)>& test) {
		size_t n = 0;
		for (size_t i = 0; i < picture.size(); i += 4) {
			n += test(&picture[i]) ? 1 : 0;
		}
		return n;
	}
	static bool IsCover(const unsigned char* p) { return p[0] == 255 && p[1] == 0 && p[2] == 0; }

	// Draws until the picture is put back (a new actor reloads once more in
	// its second frame), which must give what the last drawing gave.
	picture_t Settle() {
		const uint64_t before = Restores();
		picture_t drawn = Frame();
		for (int i = 0; i < 4; i++) {
			picture_t next = Frame();
			if (Restores() != before) {
				EXPECT_EQ(Restores(), before + 1);
				EXPECT_EQ(next, drawn) << "the kept picture differs from the drawn one";
				return next;
			}
			drawn = std::move(next);
		}
		ADD_FAILURE() << "the picture was never put back";
		return drawn;
	}

	test::LitWorld m_view { "background", kW, kH };
	scene::Camera& m_camera = m_view.camera;
	scene::Light& m_light = m_view.light;
	Texture& m_texture = m_view.texture;
	Texture m_white { "white", 1, 1 };
	scene::actor::Instanced* m_terrain = nullptr;
	scene::actor::Instanced::instance_id_t m_first = 0;
	scene::actor::Mesh* m_cover = nullptr;
};

TEST_F(BackgroundCacheDisplayTest, APutBackPictureHasTheDrawnPixelsAndDepths) {
	const picture_t picture = Settle();
	// The terrain shows, and the cover only around it: the depths came back
	// with the colours.
	const size_t cover = Count(picture, IsCover);
	EXPECT_GT(cover, 0u);
	EXPECT_LT(cover, picture.size() / 4 - 200);
	// More frames keep putting back the same picture.
	const uint64_t restores = Restores();
	EXPECT_EQ(Frame(), picture);
	EXPECT_EQ(Restores(), restores + 1);
}

struct Change {
	const char* name;
	std::function<void(BackgroundCacheDisplayTest&)> apply;
};

class BackgroundCacheChangeTest
	: public BackgroundCacheDisplayTest
	, public ::testing::WithParamInterface<Change> {
public:
	scene::Camera& CameraOf() { return m_camera; }
	scene::Light& LightOf() { return m_light; }
	Texture& TextureOf() { return m_texture; }
	scene::actor::Instanced* TerrainOf() { return m_terrain; }
	scene::actor::Instanced::instance_id_t FirstOf() const { return m_first; }
};

const std::vector<Change> s_changes = {
	{ "CameraScale", [](BackgroundCacheDisplayTest& t) {
		 static_cast<BackgroundCacheChangeTest&>(t).CameraOf().SetScale({ 1.3f, 1.3f, 1.3f });
	 } },
	{ "LightColour", [](BackgroundCacheDisplayTest& t) {
		 static_cast<BackgroundCacheChangeTest&>(t).LightOf().SetColor(types::Color(0.2f, 0.9f, 0.8f, 0.6f));
	 } },
	{ "TexturePixels", [](BackgroundCacheDisplayTest& t) {
		 auto& texture = static_cast<BackgroundCacheChangeTest&>(t).TextureOf();
		 texture.SetPixel(0, 0, 0xff0000ffu);
		 texture.FullUpdate();
	 } },
	{ "InstanceMoves", [](BackgroundCacheDisplayTest& t) {
		 auto& test = static_cast<BackgroundCacheChangeTest&>(t);
		 test.TerrainOf()->SetInstance(test.FirstOf(), { -0.4f, 0.1f, 0.0f }, { 0.0f, 0.0f, 0.0f });
	 } },
	{ "TerrainHidden", [](BackgroundCacheDisplayTest& t) {
		 static_cast<BackgroundCacheChangeTest&>(t).TerrainOf()->Hide();
	 } },
};

TEST_P(BackgroundCacheChangeTest, AChangeIsDrawnAnewAndKeptAgain) {
	const picture_t before = Settle();
	const uint64_t restores = Restores();
	GetParam().apply(*this);
	const picture_t after = Frame();
	EXPECT_EQ(Restores(), restores) << "the old picture was put back";
	EXPECT_NE(after, before);
	EXPECT_EQ(Settle(), after);
}

INSTANTIATE_TEST_SUITE_P(Changes, BackgroundCacheChangeTest, ::testing::ValuesIn(s_changes),
	[](const auto& info) { return std::string(info.param.name); });

TEST_F(BackgroundCacheDisplayTest, APictureThatChangesEveryFrameIsNeverKept) {
	for (int i = 0; i < 4; i++) {
		m_camera.SetScale({ 1.0f + 0.1f * i, 1.0f + 0.1f * i, 1.0f + 0.1f * i });
		Frame();
	}
	EXPECT_EQ(Restores(), 0u);
}

}  // namespace
