// Render caches on a real context: when the picture of the children is drawn
// again, what it shows, caches inside caches, and caches that go while they
// still have children.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/ObjectLink.h"
#include "graphics/opengl/Cache.h"
#include "graphics/opengl/OpenGL.h"
#include "graphics/opengl/routine/Routine.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "scene/actor/Cache.h"
#include "scene/actor/Mesh.h"
#include "support/LogCapture.h"
#include "types/Color.h"
#include "types/mesh/Render.h"
#include "types/texture/Texture.h"

namespace {

using scene::actor::Actor;
typedef scene::actor::Cache::coords_t coords_t;

constexpr uint16_t W = 128;
constexpr uint16_t H = 96;

const types::Color RED(1.0f, 0.0f, 0.0f, 1.0f);
const types::Color GREEN(0.0f, 1.0f, 0.0f, 1.0f);
const types::Color BLUE(0.0f, 0.0f, 1.0f, 1.0f);

// A quad in clip coordinates from (x1, y1) to (x2, y2).
types::mesh::Render* Quad(float x1, float y1, float x2, float y2) {
	auto* mesh = new types::mesh::Render(4, 2);
	const types::Vec3 normal(0.0f, 0.0f, 1.0f);
	const types::Color::rgba_t white(1.0f, 1.0f, 1.0f, 1.0f);
	mesh->AddVertex(types::Vec3(x1, y1, 0.0f), { 0.0f, 0.0f }, white, normal);
	mesh->AddVertex(types::Vec3(x2, y1, 0.0f), { 1.0f, 0.0f }, white, normal);
	mesh->AddVertex(types::Vec3(x2, y2, 0.0f), { 1.0f, 1.0f }, white, normal);
	mesh->AddVertex(types::Vec3(x1, y2, 0.0f), { 0.0f, 1.0f }, white, normal);
	mesh->AddSurface({ 0, 1, 2 });
	mesh->AddSurface({ 2, 3, 0 });
	mesh->Finalize();
	return mesh;
}

class CacheDisplayTest : public ::testing::Test {
public:
	void SetUp() override {
		m_gl = std::make_unique<graphics::opengl::OpenGL>("caches", W, H, false, false);
		m_gl->Start();
		m_ui.SetCamera(&m_camera);
		m_white.Fill(0, 0, 0, 0, types::Color(1.0f, 1.0f, 1.0f, 1.0f));
		m_other.SetCamera(&m_other_camera);
		m_gl->AddScene(&m_ui);
		m_gl->AddScene(&m_other);
	}
	void TearDown() override {
		m_gl->RemoveScene(&m_other);
		m_gl->RemoveScene(&m_ui);
		DeleteAll();
		m_gl->Stop();
	}

	// Children go before their caches, as owners let them.
	void DeleteAll() {
		for (auto it = m_actors.rbegin(); it != m_actors.rend(); ++it) {
			Delete(*it);
		}
		m_actors.clear();
	}
	void Delete(Actor* actor) {
		if (actor->GetScene()) {
			actor->GetScene()->RemoveActor(actor);
		}
		delete actor;
		m_actors.erase(std::remove(m_actors.begin(), m_actors.end(), actor), m_actors.end());
	}
	// Removed from the list the fixture deletes; the caller deletes it.
	void Forget(Actor* actor) {
		m_actors.erase(std::remove(m_actors.begin(), m_actors.end(), actor), m_actors.end());
	}

	scene::actor::Cache* MakeCache(const coords_t& top_left, const coords_t& bottom_right,
		scene::actor::Cache* parent = nullptr, float z = 0.5f) {
		auto* cache = new scene::actor::Cache("cache");
		m_actors.push_back(cache);
		cache->SetCacheCoords(top_left, bottom_right, z);
		cache->SetCacheParent(parent);
		m_ui.AddActor(cache);
		return cache;
	}
	// An unlit, tinted quad in clip coordinates inside the cache.
	scene::actor::Mesh* MakeChild(scene::actor::Cache* cache, float x1, float y1, float x2, float y2,
		const types::Color& color, float z = 0.5f) {
		auto* mesh = new scene::actor::Mesh("child", Quad(x1, y1, x2, y2));
		m_actors.push_back(mesh);
		mesh->SetTexture(&m_white);
		mesh->SetRenderFlags(Actor::RF_IGNORE_CAMERA | Actor::RF_IGNORE_LIGHTING);
		mesh->SetTintColor(color);
		mesh->SetPosition({ 0.0f, 0.0f, z });
		mesh->SetCacheParent(cache);
		m_ui.AddActor(mesh);
		return mesh;
	}

	static graphics::opengl::Cache* Gpu(scene::actor::Cache* cache) {
		auto* link = cache->GetGraphicsObject();
		return link ? static_cast<graphics::opengl::Cache*>(link->GetDstObject<graphics::opengl::Actor>()) : nullptr;
	}
	static graphics::opengl::Actor* Gpu(Actor* actor) {
		auto* link = actor->GetGraphicsObject();
		return link ? link->GetDstObject<graphics::opengl::Actor>() : nullptr;
	}
	static uint64_t Redraws(scene::actor::Cache* cache) {
		auto* gpu = Gpu(cache);
		return gpu ? gpu->GetRedrawCount() : 0;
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
	// Window pixel with y counted from the top, as cache areas are given.
	std::array<int, 3> Pixel(int x, int y) {
		unsigned char rgba[4] = {};
		glReadBuffer(GL_BACK);
		glReadPixels(x, H - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
		return { rgba[0], rgba[1], rgba[2] };
	}
	void ExpectPixel(int x, int y, std::array<int, 3> rgb) {
		const auto got = Pixel(x, y);
		for (size_t i = 0; i < 3; i++) {
			EXPECT_NEAR(got[i], rgb[i], 2) << "channel " << i << " at " << x << "," << y;
		}
	}

	std::unique_ptr<graphics::opengl::OpenGL> m_gl;
	scene::Scene m_ui { "ui", scene::SCENE_TYPE_UI };
	scene::Scene m_other { "other", scene::SCENE_TYPE_UI };
	scene::Camera m_camera { scene::Camera::CT_ORTHOGRAPHIC };
	scene::Camera m_other_camera { scene::Camera::CT_ORTHOGRAPHIC };
	types::texture::Texture m_white { "white", 1, 1 };
	std::vector<Actor*> m_actors;
};

constexpr std::array<int, 3> R = { 255, 0, 0 };
constexpr std::array<int, 3> G = { 0, 255, 0 };
constexpr std::array<int, 3> B = { 0, 0, 255 };
constexpr std::array<int, 3> BLACK = { 0, 0, 0 };

TEST_F(CacheDisplayTest, ThePictureIsDrawnAgainExactlyWhenTheCacheRules) {
	// The cache covers x 16..80 and y 16..64; its child, red, the left half
	// of the window (x 0..64), so the picture is red up to x 64.
	struct fixture_t {
		CacheDisplayTest* test;
		scene::actor::Cache* cache;
		scene::actor::Mesh* child;
	};
	struct case_t {
		std::string name;
		std::function<void(fixture_t&)> change;
		bool redraws;
		std::function<void(fixture_t&)> check;
	};
	const std::vector<case_t> cases = {
		{ "nothing changed", [](fixture_t&) {}, false,
			[](fixture_t& f) {
				f.test->ExpectPixel(32, 40, R);
				f.test->ExpectPixel(72, 40, BLACK);
				// The child is drawn in the picture only.
				f.test->ExpectPixel(8, 40, BLACK);
			} },
		{ "child changed", [](fixture_t& f) { f.child->SetTintColor(GREEN); }, true,
			[](fixture_t& f) { f.test->ExpectPixel(32, 40, G); } },
		{ "child hidden", [](fixture_t& f) { f.child->Hide(); }, true,
			[](fixture_t& f) { f.test->ExpectPixel(32, 40, BLACK); } },
		{ "child moved in depth", [](fixture_t& f) { f.child->SetPosition({ 0.0f, 0.0f, 0.7f }); }, true,
			[](fixture_t& f) { f.test->ExpectPixel(32, 40, R); } },
		{ "cache resized", [](fixture_t& f) { f.cache->SetCacheCoords({ 16, 16 }, { 81, 64 }, 0.5f); }, true,
			[](fixture_t& f) { f.test->ExpectPixel(32, 40, R); } },
		{ "cache moved", [](fixture_t& f) { f.cache->SetCacheCoords({ 24, 20 }, { 88, 68 }, 0.5f); }, false,
			[](fixture_t& f) {
				// The old picture, 8 pixels further right and 4 lower.
				f.test->ExpectPixel(20, 40, BLACK);
				f.test->ExpectPixel(68, 40, R);
				f.test->ExpectPixel(32, 18, BLACK);
				f.test->ExpectPixel(32, 66, R);
			} },
		{ "window resized", [](fixture_t& f) { f.test->m_gl->OnWindowResize(); }, true,
			[](fixture_t& f) { f.test->ExpectPixel(32, 40, R); } },
		{ "child added",
			[](fixture_t& f) { f.test->MakeChild(f.cache, 0.0f, -1.0f, 1.0f, 1.0f, BLUE); }, true,
			[](fixture_t& f) {
				f.test->ExpectPixel(72, 40, B);
				f.test->ExpectPixel(100, 40, BLACK);
			} },
		{ "child added again", [](fixture_t& f) { f.child->SetCacheParent(f.cache); }, false,
			[](fixture_t& f) { f.test->ExpectPixel(32, 40, R); } },
		{ "child taken out", [](fixture_t& f) { f.child->SetCacheParent(nullptr); }, true,
			[](fixture_t& f) {
				// Its scene draws it now, also outside the area.
				f.test->ExpectPixel(8, 40, R);
				EXPECT_EQ(Gpu(f.child)->GetCacheParent(), nullptr);
				EXPECT_TRUE(Gpu(f.cache)->GetChildrenInDrawOrder().empty());
			} },
		{ "child moved to another scene",
			[](fixture_t& f) {
				f.test->m_ui.RemoveActor(f.child);
				f.test->m_other.AddActor(f.child);
			},
			true,
			[](fixture_t& f) {
				// Left out of the picture, and drawn by neither scene while
				// it belongs to this cache.
				f.test->ExpectPixel(32, 40, BLACK);
				f.test->ExpectPixel(8, 40, BLACK);
			} },
		{ "child destroyed", [](fixture_t& f) { f.test->Delete(f.child); }, true,
			[](fixture_t& f) { f.test->ExpectPixel(32, 40, BLACK); } },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		fixture_t f { this, nullptr, nullptr };
		f.cache = MakeCache({ 16, 16 }, { 80, 64 });
		f.child = MakeChild(f.cache, -1.0f, -1.0f, 0.0f, 1.0f, RED);
		Frame();
		ASSERT_NE(Gpu(f.cache), nullptr);
		// The first draw makes the picture; afterwards it is kept.
		EXPECT_EQ(Redraws(f.cache), 1u);
		Frame();
		Frame();
		EXPECT_EQ(Redraws(f.cache), 1u);
		c.change(f);
		Frame();
		EXPECT_EQ(Redraws(f.cache), c.redraws ? 2u : 1u);
		c.check(f);
		// One redraw per change, not one per frame.
		Frame();
		EXPECT_EQ(Redraws(f.cache), c.redraws ? 2u : 1u);
		DeleteAll();
		Frame();
	}
}

TEST_F(CacheDisplayTest, NestedCachesAreDrawnInDepthOrderAndTheInnerOneFirst) {
	// The outer cache spans the window. In it, from back to front: a red
	// quad on the left two thirds (x 0..85), the inner cache holding a green
	// quad in the middle (x 32..96), and a blue quad on the right half.
	auto* outer = MakeCache({ 0, 0 }, { W, H });
	auto* inner = MakeCache({ 32, 0 }, { 96, H }, outer, 0.5f);
	auto* red = MakeChild(outer, -1.0f, -1.0f, 0.33f, 1.0f, RED, 0.2f);
	auto* green = MakeChild(inner, -0.5f, -1.0f, 0.5f, 1.0f, GREEN, 0.5f);
	MakeChild(outer, 0.0f, -1.0f, 1.0f, 1.0f, BLUE, 0.8f);
	for (int i = 0; i < 3; i++) {
		Frame();
	}
	// x 16: red alone; 40: green over red; 70: blue over green over red;
	// 90: blue over green; 120: blue alone.
	ExpectPixel(16, 40, R);
	ExpectPixel(40, 40, G);
	ExpectPixel(70, 40, B);
	ExpectPixel(90, 40, B);
	ExpectPixel(120, 40, B);
	const uint64_t outer_redraws = Redraws(outer);
	const uint64_t inner_redraws = Redraws(inner);
	Frame();
	EXPECT_EQ(Redraws(outer), outer_redraws);
	EXPECT_EQ(Redraws(inner), inner_redraws);

	// The inner cache goes behind the red quad: its picture stays, the outer
	// one is drawn again in the new order.
	inner->SetCacheCoords({ 32, 0 }, { 96, H }, 0.1f);
	Frame();
	EXPECT_EQ(Redraws(inner), inner_redraws);
	EXPECT_EQ(Redraws(outer), outer_redraws + 1);
	ExpectPixel(40, 40, R);
	ExpectPixel(60, 40, R);
	ExpectPixel(90, 40, B);

	// A change inside the inner cache redraws both pictures.
	green->SetTintColor(types::Color(1.0f, 1.0f, 0.0f, 1.0f));
	red->Hide();
	Frame();
	EXPECT_EQ(Redraws(inner), inner_redraws + 1);
	EXPECT_EQ(Redraws(outer), outer_redraws + 2);
	ExpectPixel(16, 40, BLACK);
	ExpectPixel(40, 40, { 255, 255, 0 });
	ExpectPixel(60, 40, { 255, 255, 0 });

	// The inner cache changing size alone, with nothing else in the outer
	// one changing, still reaches the outer picture.
	inner->SetCacheCoords({ 32, 0 }, { 48, H }, 0.1f);
	Frame();
	EXPECT_EQ(Redraws(inner), inner_redraws + 2);
	EXPECT_EQ(Redraws(outer), outer_redraws + 3);
	ExpectPixel(40, 40, { 255, 255, 0 });
	ExpectPixel(52, 40, BLACK);
}

TEST_F(CacheDisplayTest, AHiddenCacheKeepsNoPictureAndDrawsANewOneWhenShown) {
	// The outer cache spans the window; inside it a cache on the left half
	// holds a red quad and a cache of its own with a green one on the left
	// quarter.
	auto* outer = MakeCache({ 0, 0 }, { W, H });
	auto* inner = MakeCache({ 0, 0 }, { W / 2, H }, outer);
	auto* innermost = MakeCache({ 0, 0 }, { W / 4, H }, inner, 0.6f);
	MakeChild(inner, -1.0f, -1.0f, 0.0f, 1.0f, RED, 0.4f);
	MakeChild(innermost, -1.0f, -1.0f, -0.5f, 1.0f, GREEN);
	Frame();
	Frame();
	ExpectPixel(16, 40, G);
	ExpectPixel(48, 40, R);
	ASSERT_NE(Gpu(inner)->GetPicture(), 0u);
	ASSERT_NE(Gpu(innermost)->GetPicture(), 0u);
	const uint64_t redraws = Redraws(inner);

	// Hidden, neither it nor the cache inside it holds a picture, and the
	// outer picture leaves both out.
	inner->Hide();
	Frame();
	EXPECT_EQ(Gpu(inner)->GetPicture(), 0u);
	EXPECT_EQ(Gpu(innermost)->GetPicture(), 0u);
	ExpectPixel(16, 40, BLACK);
	ExpectPixel(48, 40, BLACK);
	Frame();
	EXPECT_EQ(Redraws(inner), redraws);

	// Shown again, both are drawn anew, once.
	inner->Show();
	Frame();
	EXPECT_NE(Gpu(inner)->GetPicture(), 0u);
	EXPECT_NE(Gpu(innermost)->GetPicture(), 0u);
	ExpectPixel(16, 40, G);
	ExpectPixel(48, 40, R);
	Frame();
	EXPECT_EQ(Redraws(inner), redraws + 1);

	// A hidden cache that no cache holds keeps none either.
	outer->Hide();
	Frame();
	EXPECT_EQ(Gpu(outer)->GetPicture(), 0u);
	EXPECT_EQ(Gpu(inner)->GetPicture(), 0u);
	ExpectPixel(16, 40, BLACK);
	outer->Show();
	Frame();
	EXPECT_NE(Gpu(outer)->GetPicture(), 0u);
	ExpectPixel(16, 40, G);
	ExpectPixel(48, 40, R);
	ExpectPixel(96, 40, BLACK);
}

TEST_F(CacheDisplayTest, ACacheGoneWithChildrenDetachesThemAndTheyOutliveItSafely) {
	test::LogCapture log;
	auto* cache = MakeCache({ 0, 0 }, { W / 2, H });
	auto* child = MakeChild(cache, -1.0f, -1.0f, 1.0f, 1.0f, RED);
	Frame();
	Frame();
	ExpectPixel(32, 40, R);
	ExpectPixel(96, 40, BLACK);
	auto* gl_child = Gpu(child);
	ASSERT_NE(gl_child, nullptr);
	const std::string child_name = gl_child->GetFullName();

	// The cache leaves the scene but keeps its child: its GPU actor goes
	// while the child's stays.
	m_ui.RemoveActor(cache);
	Frame();
	EXPECT_EQ(Gpu(cache), nullptr);
	EXPECT_EQ(Gpu(child), gl_child);
	EXPECT_EQ(gl_child->GetCacheParent(), nullptr);
	const auto lines = log.Lines();
	const auto warning = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
		return line.find("> WARNING: cache children not empty") != std::string::npos;
	});
	ASSERT_NE(warning, lines.end());
	ASSERT_NE(warning + 1, lines.end());
	EXPECT_NE((warning + 1)->find("> " + child_name), std::string::npos) << *(warning + 1);
	// Detached, the child is drawn by its scene, across the whole window.
	ExpectPixel(96, 40, R);

	// Destroying it now reaches no freed cache.
	Delete(child);
	Frame();
	ExpectPixel(32, 40, BLACK);

	// The same when the cache actor itself is destroyed with a child: the
	// child leaves the cache at once and is drawn on its own.
	cache = MakeCache({ 0, 0 }, { W / 2, H });
	child = MakeChild(cache, -1.0f, -1.0f, 1.0f, 1.0f, GREEN);
	Frame();
	Frame();
	ExpectPixel(96, 40, BLACK);
	Delete(cache);
	Frame();
	ExpectPixel(96, 40, G);
	EXPECT_EQ(Gpu(child)->GetCacheParent(), nullptr);
	Delete(child);
	Frame();
}

TEST_F(CacheDisplayTest, ChildrenAddedOrRemovedTwiceAreListedOnce) {
	auto* cache = MakeCache({ 0, 0 }, { W, H });
	auto* child = MakeChild(cache, -1.0f, -1.0f, 1.0f, 1.0f, RED);
	Frame();
	auto* gl_cache = Gpu(cache);
	auto* gl_child = Gpu(child);
	ASSERT_NE(gl_cache, nullptr);
	ASSERT_NE(gl_child, nullptr);
	EXPECT_EQ(gl_child->GetCacheParent(), gl_cache);
	gl_child->SetCacheParent(gl_cache);
	gl_cache->AddChild(gl_child);
	EXPECT_EQ(gl_cache->GetChildrenInDrawOrder(), std::vector<graphics::opengl::Actor*> { gl_child });
	gl_child->SetCacheParent(nullptr);
	gl_child->SetCacheParent(nullptr);
	gl_cache->RemoveChild(gl_child);
	EXPECT_TRUE(gl_cache->GetChildrenInDrawOrder().empty());
	// The next update puts the child back where its scene actor says.
	Frame();
	EXPECT_EQ(gl_cache->GetChildrenInDrawOrder(), std::vector<graphics::opengl::Actor*> { gl_child });
	// A cache never becomes a child of itself or of its own child.
	gl_cache->SetCacheParent(gl_cache);
	EXPECT_EQ(gl_cache->GetCacheParent(), nullptr);
	auto* inner = MakeCache({ 0, 0 }, { W / 2, H }, cache);
	Frame();
	ASSERT_EQ(Gpu(inner)->GetCacheParent(), gl_cache);
	gl_cache->SetCacheParent(Gpu(inner));
	EXPECT_EQ(gl_cache->GetCacheParent(), nullptr);
	Frame();
	ExpectPixel(64, 40, R);
}

TEST_F(CacheDisplayTest, EmptyAndOversizedAreasDrawNothingWrong) {
	// Zero width, then corners in the wrong order: an empty picture that is
	// neither loaded nor drawn.
	auto* cache = MakeCache({ 40, 40 }, { 40, 80 });
	MakeChild(cache, -1.0f, -1.0f, 1.0f, 1.0f, RED);
	Frame();
	Frame();
	ASSERT_NE(Gpu(cache)->GetPicture(), 0u);
	EXPECT_EQ(Gpu(cache)->GetPictureSize(), (graphics::opengl::Cache::coords_t(0, 40)));
	ExpectPixel(40, 60, BLACK);
	cache->SetCacheCoords({ 80, 80 }, { 40, 40 }, 0.5f);
	Frame();
	EXPECT_EQ(Gpu(cache)->GetPictureSize(), (graphics::opengl::Cache::coords_t(0, 0)));
	ExpectPixel(60, 60, BLACK);
	// Growing from nothing shows the children.
	cache->SetCacheCoords({ 40, 40 }, { 80, 80 }, 0.5f);
	Frame();
	ExpectPixel(60, 60, R);
	ExpectPixel(30, 60, BLACK);
	DeleteAll();

	// An area reaching 40 pixels below the window and past its right edge:
	// the picture keeps the scale of the window, so the green band along the
	// bottom stays there and the rest stays red.
	cache = MakeCache({ 0, H / 2 }, { W + 100, H + 40 });
	MakeChild(cache, -1.0f, -1.0f, 1.0f, 0.0f, RED);
	MakeChild(cache, -1.0f, -1.0f, 1.0f, -1.0f + 20.0f / H, GREEN, 0.6f);
	Frame();
	Frame();
	EXPECT_EQ(Gpu(cache)->GetPictureSize(), (graphics::opengl::Cache::coords_t(W, H / 2)));
	ExpectPixel(W - 1, H - 12, R);
	ExpectPixel(8, H - 8, G);
	ExpectPixel(8, H / 2 + 4, R);
	ExpectPixel(8, H / 2 - 4, BLACK);
}

}  // namespace
