// The frontend game module on the real renderer and a real game module that
// generates a small map from a synthetic installation: the terrain is drawn
// where the camera looks, and a click picks the tile under the pointer
// through the terrain's data mesh.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "game/backend/Game.h"
#include "game/backend/Player.h"
#include "game/backend/Random.h"
#include "game/backend/State.h"
#include "game/backend/faction/Faction.h"
#include "game/backend/faction/FactionManager.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "game/frontend/Application.h"
#include "game/frontend/Game.h"
#include "game/frontend/tile/Tile.h"
#include "game/frontend/tile/TileManager.h"
#include "gc/Space.h"
#include "graphics/opengl/OpenGL.h"
#include "graphics/opengl/routine/Routine.h"
#include "input/Event.h"
#include "loader/font/FreeType.h"
#include "loader/texture/SDL2.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/Types.h"
#include "osk/context/GlobalContext.h"
#include "resource/ResourceManager.h"
#include "support/SyntheticInstall.h"
#include "support/TempDir.h"
#include "util/Timer.h"

namespace {

constexpr uint16_t W = 1024;
constexpr uint16_t H = 768;

// The clock of every timer: the camera's smooth moves advance only when the
// test says so.
int64_t g_now = 1000000;
int64_t Now() {
	return g_now;
}

// Script work runs at once in the test's space, which this thread owns.
class Application : public game::frontend::Application {
public:
	Application(osk::OSK* osk, osk::context::Context* ctx)
		: m_osk(osk)
		, m_ctx(ctx) {}
	void ShowLoader(const std::string&) override {}
	void SetLoaderText(const std::string&) override {}
	void HideLoader() override {}
	void ShowError(const std::string& text, const std::function<void()>&) override { errors.push_back(text); }
	void WithOSK(const osk_work_t& work) override {
		m_osk->GetGCSpace()->Accumulate(m_osk, [&]() {
			const osk::si_t si;
			osk::ExecutionPointer ep;
			work(m_osk->GetGCSpace(), m_ctx, si, ep);
		});
	}
	void ReturnToMainMenu() override {}

	std::vector<std::string> errors;

private:
	osk::OSK* const m_osk;
	osk::context::Context* const m_ctx;
};

class GameDisplayTest : public ::testing::Test {
protected:
	GameDisplayTest()
		: m_install(synthinstall::Layout::GOG_STEAM)
		, m_resources(m_data.Path())
		, m_gl("frontend", W, H, false, false) {
		util::Timer::SetClock(&Now);
		m_gl.Start();
		m_engine = std::make_unique<Engine>(nullptr, nullptr, &m_resources, &m_fonts, &m_textures, nullptr, nullptr,
			nullptr, nullptr, &m_gl, nullptr, nullptr, &m_game);
		m_resources.Init({ m_install.GetDirectory() }, resource::IT_AUTO);
		m_fonts.Start();
		m_osk = std::make_unique<osk::OSK>();
		m_ctx = m_osk->CreateGlobalContext("");
		m_osk->GetGCSpace()->Accumulate(m_osk.get(), [&]() {
			m_state = new game::backend::State(m_osk->GetGCSpace(), m_ctx, nullptr, m_prefix.Path() + "/");
			m_osk->Persist(m_state);
		});
		m_state->slots->Resize(1);
		auto* faction = new game::backend::faction::Faction("GAIANS", "Gaians");
		faction->bases_render = { "gaians.pcx", 1, 1, 100, 75, 50, 37, 1, 1.0f, 1.0f };
		m_state->GetFM()->Add(faction);
		auto* player = new game::backend::Player("Zak", game::backend::Player::PR_SINGLE, faction, "citizen");
		m_state->AddPlayer(player);
		m_state->slots->GetSlot(0)->SetPlayer(player, 0, "");
		auto& map = m_state->settings.global.map;
		map.size_x = 24;
		map.size_y = 12;
		m_game.Start();
		m_game.GetRandom()->SetState({ 1, 2, 3, 4 });
		m_state->SetGame(&m_game);
		m_game.SetState(m_state);
		m_app = std::make_unique<Application>(m_osk.get(), m_ctx);
		m_frontend = std::make_unique<game::frontend::Game>(m_app.get(), m_state, nullptr, nullptr, nullptr);
	}
	~GameDisplayTest() override {
		m_frontend->Stop();
		m_frontend.reset();
		m_game.Stop();
		m_state->UnsetGame();
		m_osk->Unpersist(m_state);
		m_osk.reset();
		m_fonts.Stop();
		m_gl.Stop();
		util::Timer::SetClock(nullptr);
	}

	// One main-thread iteration of a single-threaded program: the game
	// module, the frontend, then a frame drawn into the back buffer.
	void Step() {
		m_game.Iterate();
		m_frontend->Iterate();
		m_gl.WithRenderLock([this]() {
			glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
			for (auto* routine : m_gl.GetRoutines()) {
				routine->Iterate();
			}
		});
	}
	// Window pixel with y counted from the top.
	std::array<int, 4> Pixel(int x, int y) {
		unsigned char rgba[4] = {};
		glReadBuffer(GL_BACK);
		glReadPixels(x, H - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
		return { rgba[0], rgba[1], rgba[2], rgba[3] };
	}
	input::Event Click(int64_t x, int64_t y) {
		input::Event event;
		event.SetType(input::EV_MOUSE_DOWN);
		event.data.mouse.x = x;
		event.data.mouse.y = y;
		event.data.mouse.button = input::MB_LEFT;
		return event;
	}
	// The tile a left click at the window pixel selects: the next frame
	// reads the data mesh there, the iteration after it takes the answer.
	types::Vec2<size_t> Pick(int64_t x, int64_t y) {
		EXPECT_FALSE(m_frontend->HandleMapInput(Click(x, y)));
		Step();
		Step();
		return m_frontend->GetTM()->GetSelectedTile()->GetCoords();
	}
	// Lets the view's smooth move run to its end.
	void Settle() {
		g_now += 500;
		Step();
		Step();
		EXPECT_FALSE(m_frontend->IsScrolling());
	}

	test::SyntheticInstall m_install;
	test::TempDir m_data;
	test::TempDir m_prefix;
	resource::ResourceManager m_resources;
	loader::font::FreeType m_fonts;
	loader::texture::SDL2 m_textures;
	graphics::opengl::OpenGL m_gl;
	game::backend::Game m_game;
	std::unique_ptr<Engine> m_engine;
	std::unique_ptr<osk::OSK> m_osk;
	osk::context::GlobalContext* m_ctx = nullptr;
	game::backend::State* m_state = nullptr;
	std::unique_ptr<Application> m_app;
	std::unique_ptr<game::frontend::Game> m_frontend;
};

TEST_F(GameDisplayTest, TheTerrainIsDrawnAndAClickPicksItsTile) {
	m_frontend->Start();
	for (int i = 0; i < 200 && !m_frontend->IsInitialized(); i++) {
		Step();
	}
	ASSERT_TRUE(m_frontend->IsInitialized());
	EXPECT_TRUE(m_app->errors.empty());
	Step();
	Step();

	// The whole map fits the view at the smallest zoom, centred: terrain
	// where the camera looks, and the same picture frame after frame.
	const auto& v = m_frontend->GetViewport();
	ASSERT_EQ(v.width, W);
	ASSERT_EQ(v.height, 544u);
	const int cx = W / 2;
	const int cy = static_cast<int>(v.height / 2);
	const auto centre = Pixel(cx, cy);
	EXPECT_GT(centre[0] + centre[1] + centre[2], 0);
	const std::array<std::array<int, 2>, 3> points = { { { cx - 100, cy }, { cx + 100, cy - 60 }, { cx, cy + 60 } } };
	std::array<std::array<int, 4>, 3> seen;
	for (size_t i = 0; i < points.size(); i++) {
		seen[i] = Pixel(points[i][0], points[i][1]);
		EXPECT_GT(seen[i][0] + seen[i][1] + seen[i][2], 0) << "at " << points[i][0] << "," << points[i][1];
	}
	// Land, sea and sprites: not one flat colour.
	EXPECT_TRUE(seen[0] != centre || seen[1] != centre || seen[2] != centre);
	Step();
	EXPECT_EQ(Pixel(cx, cy), centre);
	for (size_t i = 0; i < points.size(); i++) {
		EXPECT_EQ(Pixel(points[i][0], points[i][1]), seen[i]);
	}

	// The renderer answers a click with the tile under the pointer; the view
	// then centres that tile, so a click at the centre picks it again. The
	// centre of the view shows the middle of the map at first; left and
	// right of it lie tiles further west and east, above it tiles further
	// north.
	const auto middle = Pick(cx, cy);
	EXPECT_NEAR(static_cast<double>(middle.x), 12.0, 2.0);
	EXPECT_NEAR(static_cast<double>(middle.y), 6.0, 2.0);
	Settle();
	EXPECT_EQ(Pick(cx, cy), middle);
	Settle();
	const auto west = Pick(cx - 200, cy);
	EXPECT_LT(west.x, middle.x);
	Settle();
	EXPECT_EQ(Pick(cx, cy), west);
	Settle();
	const auto east = Pick(cx + 200, cy);
	EXPECT_GT(east.x, west.x);
	Settle();
	EXPECT_EQ(Pick(cx, cy), east);
	Settle();
	const auto north = Pick(cx, cy - 100);
	EXPECT_LT(north.y, east.y);
	for (const auto& tile : { middle, west, east, north }) {
		EXPECT_EQ((tile.x + tile.y) % 2, 0u);
	}
	// Below the world view (the bottom bar's band) the map takes no clicks.
	EXPECT_FALSE(m_frontend->HandleMapInput(Click(cx, H - 10)));
	Step();
	Step();
	EXPECT_EQ(m_frontend->GetTM()->GetSelectedTile()->GetCoords(), north);
}

}  // namespace
