#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "config/Config.h"
#include "engine/Engine.h"
#include "input/sdl2/SDL2.h"
#include "support/NullGraphics.h"
#include "support/TempDir.h"

namespace {

// Notes whether SDL's event system is up when it starts and stops, and asks
// the window to close on its first pass.
class QuittingGraphics : public test::NullGraphics {
public:
	void Start() override { notes.push_back(std::string("start, events ") + (SDL_WasInit(SDL_INIT_EVENTS) ? "up" : "down")); }
	void Stop() override { notes.push_back(std::string("stop, events ") + (SDL_WasInit(SDL_INIT_EVENTS) ? "up" : "down")); }
	void Iterate() override {
		if (iterations++ == 0) {
			SDL_Event quit = {};
			quit.type = SDL_QUIT;
			SDL_PushEvent(&quit);
		}
	}
	std::vector<std::string> notes;
	int iterations = 0;
};

// The input module on the engine's MAIN thread: started before graphics,
// stopped after it, and a closed window ends the run.
TEST(SDL2EngineTest, RunsAroundGraphicsAndAClosedWindowEndsTheRun) {
	test::TempDir prefix;
	config::Config config("torvin");
	const char* argv[] = { "torvin", "--prefix", prefix.Path().c_str(), "--single-thread", "--maxips", "500" };
	config.Parse(static_cast<int>(std::size(argv)), argv);
	input::sdl2::SDL2 input;
	QuittingGraphics graphics;
	Engine engine(
		&config, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &input, &graphics, nullptr, nullptr,
		nullptr);
	EXPECT_EQ(engine.Run(), 0);
	EXPECT_EQ(graphics.notes, (std::vector<std::string>{ "start, events up", "stop, events up" }));
	EXPECT_GE(graphics.iterations, 1);
	EXPECT_EQ(SDL_WasInit(0), 0u);  // quit as a whole when the input module stopped
}

}  // namespace
