// The frontend game module on the real renderer and a real game module that
// generates a small map from a synthetic installation, stepped as a
// single-threaded program would; optionally with a UI root driven by scripts.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "game/backend/Game.h"
#include "game/backend/Player.h"
#include "game/backend/Random.h"
#include "game/backend/State.h"
#include "game/backend/faction/Faction.h"
#include "game/backend/faction/FactionManager.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "game/backend/unit/UnitManager.h"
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
#include "osk/Value.h"
#include "osk/context/GlobalContext.h"
#include "osk/parser/JS.h"
#include "osk/program/Program.h"
#include "osk/runner/Interpreter.h"
#include "osk/value/Object.h"
#include "resource/ResourceManager.h"
#include "support/InputEvents.h"
#include "support/SyntheticInstall.h"
#include "support/TempDir.h"
#include "ui/UI.h"
#include "util/Timer.h"

namespace test {

// Script work runs at once in the test's space, which this thread owns.
class ScriptApplication : public game::frontend::Application {
public:
	ScriptApplication(osk::OSK* osk, osk::context::Context* ctx)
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

class GeneratedGame : public ::testing::Test {
protected:
	static constexpr uint16_t W = 1024;
	static constexpr uint16_t H = 768;
	// The clock of every timer: the camera's smooth moves advance only when
	// the test says so.
	static inline int64_t g_now = 1000000;
	static int64_t Now() { return g_now; }

	// Scripts run by Script keep what the next one needs in "s"; with a UI
	// root they see it as "ui".
	explicit GeneratedGame(bool with_ui = false)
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
		m_app = std::make_unique<ScriptApplication>(m_osk.get(), m_ctx);
		m_osk->GetGCSpace()->Accumulate(m_osk.get(), [&]() {
			osk::ExecutionPointer ep;
			m_interpreter = new osk::runner::Interpreter(m_osk->GetGCSpace());
			Keep(m_interpreter);
			m_script_ctx = m_osk->CreateGlobalContext("t.js", &m_source);
			Keep(m_script_ctx);
			m_script_ctx->CreateVariable(
				"s", new osk::value::Object(m_osk->GetGCSpace(), m_script_ctx, {}, ep, {}), {}, ep);
			if (with_ui) {
				m_ui = new ui::UI(m_osk->GetGCSpace(), m_ctx, {}, ep);
				Keep(m_ui);
				m_script_ctx->CreateVariable("ui", m_ui->Wrap(m_osk->GetGCSpace(), m_ctx, {}, ep), {}, ep);
			}
		});
		m_frontend = std::make_unique<game::frontend::Game>(m_app.get(), m_state, m_ui, nullptr, nullptr);
	}
	~GeneratedGame() override {
		m_frontend->Stop();
		m_frontend.reset();
		if (m_ui) {
			m_osk->GetGCSpace()->Accumulate(m_osk.get(), [&]() {
				osk::ExecutionPointer ep;
				m_ui->Destroy(m_osk->GetGCSpace(), m_ctx, {}, ep);
			});
		}
		m_game.Stop();
		m_state->UnsetGame();
		m_osk->Unpersist(m_state);
		for (auto* object : m_kept) {
			m_osk->Unpersist(object);
		}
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
	input::Event Click(int64_t x, int64_t y) { return MouseEvent(input::EV_MOUSE_DOWN, x, y, input::MB_LEFT); }
	// The tile a left click at the window pixel selects: the next frame
	// reads the data mesh there, the iteration after it takes the answer.
	types::Vec2<size_t> Pick(int64_t x, int64_t y) {
		EXPECT_FALSE(m_frontend->HandleMapInput(Click(x, y)));
		Step();
		Step();
		return m_frontend->GetTM()->GetSelectedTile()->GetCoords();
	}
	// Runs a script (see the constructor); its errors pass on.
	// The text of what it returned ("" for nothing).
	std::string Script(const std::string& source) {
		std::string result;
		m_osk->GetGCSpace()->Accumulate(m_osk.get(), [&]() {
			auto* parser = new osk::parser::JS(m_osk->GetGCSpace(), "t.js", source, 1);
			Keep(parser);
			m_programs.emplace_back(parser->Parse());
			osk::ExecutionPointer ep;
			if (auto* value = m_interpreter->Execute(m_script_ctx, ep, m_programs.back().get())) {
				result = value->ToString();
			}
		});
		return result;
	}
	// Held until the engine goes, which then collects it.
	void Keep(gc::Object* object) {
		m_osk->Persist(object);
		m_kept.push_back(object);
	}
	// Steps with the clock running, so moves and animations end.
	void Settle(int steps) {
		for (int i = 0; i < steps; i++) {
			g_now += 20;
			Step();
		}
	}
	// The view built, the default game's event handlers and unit kinds
	// defined; scripts see the game as "game".
	void StartDefaultGame() {
		m_frontend->Start();
		for (int i = 0; i < 200 && !m_frontend->IsInitialized(); i++) {
			Step();
		}
		ASSERT_TRUE(m_frontend->IsInitialized());
		m_osk->GetGCSpace()->Accumulate(m_osk.get(), [&]() {
			osk::ExecutionPointer ep;
			m_script_ctx->CreateVariable("game", m_game.Wrap(m_osk->GetGCSpace(), m_ctx, {}, ep), {}, ep);
		});
		Script(std::string("let data = '") + TORVIN_SOURCE_DIR +
			"/data/TORVIN_data/default';"
			"#include(data + '/game/events')(game);"
			"#include(data + '/units/defs').define(game);");
		Settle(10);
		ASSERT_NE(m_game.GetUM()->GetUnitDef("MindWorms"), nullptr);
	}
	// Three land tiles in a row, west to east, away from the poles.
	bool FindLandRow(game::backend::map::tile::Tile*& a, game::backend::map::tile::Tile*& b,
		game::backend::map::tile::Tile*& c) {
		auto* map = m_game.GetMap();
		for (size_t y = 2; y + 2 < map->GetHeight(); y++) {
			for (size_t x = y % 2; x < map->GetWidth(); x += 2) {
				a = map->GetTile(x, y);
				b = a->E;
				c = b->E;
				if (!a->is_water && !b->is_water && !c->is_water) {
					return true;
				}
			}
		}
		return false;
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
	std::unique_ptr<ScriptApplication> m_app;
	ui::UI* m_ui = nullptr;
	osk::runner::Interpreter* m_interpreter = nullptr;
	const std::string m_source;
	osk::context::GlobalContext* m_script_ctx = nullptr;
	std::vector<std::unique_ptr<osk::program::Program>> m_programs;
	std::vector<gc::Object*> m_kept;
	std::unique_ptr<game::frontend::Game> m_frontend;
};

}  // namespace test
