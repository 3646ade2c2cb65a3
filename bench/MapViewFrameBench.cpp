// One frame of the map view on the largest planet (180 x 90): the frontend
// game module's iteration (request polling, camera, selection pulse, units)
// and the drawing of the world scene with its wrap copies on the real
// renderer, finished on the GPU. Needs a display: run under xvfb-run.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "HugeMap.h"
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
#include "gc/Space.h"
#include "graphics/opengl/OpenGL.h"
#include "graphics/opengl/routine/Routine.h"
#include "loader/font/FreeType.h"
#include "loader/texture/SDL2.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/Types.h"
#include "osk/context/GlobalContext.h"
#include "resource/ResourceManager.h"
#include "SyntheticDirectory.h"
#include "types/Vec3.h"

namespace {


// Drives the real frontend and renderer from a single thread and times one pass of both. MapView
// builds the resources, window, script state, one-player game and frontend, then iterates backend
// and frontend until the map is ready. Application stands between frontend and script engine,
// running script work at once and ignoring loader and error calls. Run moves the camera if asked
// and calls Frame in the timed loop, and the three benchmarks differ only in whether they pan and
// draw.
class Application : public game::frontend::Application {
public:
	Application(osk::OSK* osk, osk::context::Context* ctx)
		: m_osk(osk)
		, m_ctx(ctx) {}
	void ShowLoader(const std::string&) override {}
	void SetLoaderText(const std::string&) override {}
	void HideLoader() override {}
	// The callback is dropped, so a failed start shows up only through IsRunning returning false.
	void ShowError(const std::string&, const std::function<void()>&) override {}
	void WithOSK(const osk_work_t& work) override {
		// The lambda captures by reference, so it relies on Accumulate running it before
		// returning.
		m_osk->GetGCSpace()->Accumulate(m_osk, [&]() {
			const osk::si_t si;
			osk::ExecutionPointer ep;
			work(m_osk->GetGCSpace(), m_ctx, si, ep);
		});
	}
	void ReturnToMainMenu() override {}

private:
	// Both pointers are borrowed from MapView, which creates the script engine before this object.
	osk::OSK* const m_osk;
	osk::context::Context* const m_ctx;
};

// A single-threaded program's main thread with a running game on the
// largest generated map.
class MapView {
public:
	explicit MapView(const std::filesystem::path& dir)
		: m_resources((dir / "data").string())
		, m_gl("map view", 1024, 768, false, false) {
		m_gl.Start();
		m_engine = std::make_unique<Engine>(nullptr, nullptr, &m_resources, &m_fonts, &m_textures, nullptr, nullptr,
			nullptr, nullptr, &m_gl, nullptr, nullptr, &m_game);
		m_resources.Init({ (dir / "nebu").string() }, resource::IT_AUTO);
		m_fonts.Start();
		m_osk = std::make_unique<osk::OSK>();
		m_ctx = m_osk->CreateGlobalContext("");
		// The state is created inside an accumulation and persisted before that ends, so the
		// collector keeps it until the destructor calls Unpersist.
		m_osk->GetGCSpace()->Accumulate(m_osk.get(), [&]() {
			m_state = new game::backend::State(m_osk->GetGCSpace(), m_ctx, nullptr, (dir / "prefix").string() + "/");
			m_osk->Persist(m_state);
		});
		// One slot must exist before GetSlot(0) can take the player below.
		m_state->slots->Resize(1);
		auto* faction = new game::backend::faction::Faction("GAIANS", "Gaians");
		faction->bases_render = { "gaians.pcx", 1, 1, 100, 75, 50, 37, 1, 1.0f, 1.0f };
		m_state->GetFM()->Add(faction);
		auto* player = new game::backend::Player("Zak", game::backend::Player::PR_SINGLE, faction, "citizen");
		m_state->AddPlayer(player);
		m_state->slots->GetSlot(0)->SetPlayer(player, 0, "");
		m_state->settings.global.map.size_x = bench::kHugeMapWidth;
		m_state->settings.global.map.size_y = bench::kHugeMapHeight;
		m_game.Start();
		m_game.GetRandom()->SetState({ 1, 2, 3, 4 });
		m_state->SetGame(&m_game);
		m_game.SetState(m_state);
		m_app = std::make_unique<Application>(m_osk.get(), m_ctx);
		m_frontend = std::make_unique<game::frontend::Game>(m_app.get(), m_state, nullptr, nullptr, nullptr);
		m_frontend->Start();
		// Backend and frontend take turns on this thread, since each waits for the other's
		// answers. The limit of 1000 rounds ends a start that never completes.
		for (int i = 0; i < 1000 && !m_frontend->IsInitialized(); i++) {
			m_game.Iterate();
			m_frontend->Iterate();
		}
	}
	~MapView() {
		// Teardown starts with the frontend, which uses the game and the state. The state is then
		// unlinked from the game and unpersisted while the script engine still exists, and the
		// window stops last.
		m_frontend->Stop();
		m_frontend.reset();
		m_game.Stop();
		m_state->UnsetGame();
		m_osk->Unpersist(m_state);
		m_osk.reset();
		m_fonts.Stop();
		m_gl.Stop();
	}

	bool IsRunning() const { return m_frontend->IsInitialized(); }
	game::frontend::Game* Frontend() const { return m_frontend.get(); }

	// The frontend's part of the main-thread iteration and, unless told
	// otherwise, one frame drawn to the end.
	void Frame(const bool draw = true) {
		m_frontend->Iterate();
		if (!draw) {
			return;
		}
		// Drawing runs each registered routine once, in the order GetRoutines gives them.
		m_gl.WithRenderLock([this]() {
			glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
			for (auto* routine : m_gl.GetRoutines()) {
				routine->Iterate();
			}
		});
		// Waits until the GPU has finished, so the measured time covers the drawing itself and not
		// just the queuing of commands.
		glFinish();
	}

private:
	// Members are destroyed in reverse order. The engine holds plain pointers to the five members
	// declared above it, so they must stay above it to outlive it.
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

// pan: the camera moves every frame, as while dragging or scrolling; draw:
// false measures the frontend's work alone.
void Run(benchmark::State& state, const bool pan, const bool draw = true) {
	// Checked first, before any directory is written or window opened.
	if (!std::getenv("DISPLAY")) {
		state.SkipWithError("needs a display (run under xvfb-run)");
		return;
	}
	const std::filesystem::path dir = bench::WriteSyntheticDirectory("mapview");
	{
		// The inner block destroys the view before its directory is removed, also when the start
		// failed.
		MapView view(dir);
		if (!view.IsRunning()) {
			state.SkipWithError("the game did not start");
		} else {
			auto* frontend = view.Frontend();
			// One frame outside the loop keeps first-time work out of the measurement.
			view.Frame();
			float step = 0.002f;
			for (auto _ : state) {
				if (pan) {
					// The position is read back each time, so steps add up on whatever the
					// frontend holds: 100 frames ask for about 0.2 in total.
					auto position = frontend->GetCameraPosition();
					position.x += step;
					frontend->SetCameraPosition(position);
					frontend->UpdateCameraPosition();
				}
				view.Frame(draw);
			}
			state.counters["tiles"] = static_cast<double>(bench::kHugeMapWidth * bench::kHugeMapHeight / 2);
		}
	}
	std::filesystem::remove_all(dir);
}

void BM_MapViewFrame(benchmark::State& state) {
	Run(state, false);
}
BENCHMARK(BM_MapViewFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_MapViewFramePanning(benchmark::State& state) {
	Run(state, true);
}
BENCHMARK(BM_MapViewFramePanning)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Pans like the benchmark above but skips drawing, so the difference between the two is roughly
// the cost of rendering.
void BM_MapViewFrontendOnly(benchmark::State& state) {
	Run(state, true, false);
}
BENCHMARK(BM_MapViewFrontendOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
