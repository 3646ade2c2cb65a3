#include <atomic>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

#include "audio/sdl2/SDL2.h"
#include "common/Mutex.h"
#include "config/Config.h"
#include "config/Version.h"
#include "engine/Engine.h"
#include "error_handler/Win32.h"
#include "game/backend/Game.h"
#include "graphics/opengl/OpenGL.h"
#include "input/sdl2/SDL2.h"
#include "loader/font/FreeType.h"
#include "loader/sound/SDL2.h"
#include "loader/texture/SDL2.h"
#include "loader/txt/TXTLoaders.h"
#include "network/simpletcp/SimpleTCP.h"
#include "platform/Signals.h"
#include "resource/ResourceManager.h"
#include "scheduler/Simple.h"
#include "task/main/Main.h"
#include "util/FS.h"
#include "util/LogHelper.h"
#include "util/UUID.h"

namespace {

// What the graphics module is created with.
struct WindowSettings {
	std::string title;
	uint16_t width;
	uint16_t height;
	bool vsync;
	bool fullscreen;
};

WindowSettings GetWindowSettings(const config::Config& config) {
	WindowSettings window = { TORVIN_VERSION_FULL "-portable", 1024, 768, true, true };
	if (config.HasLaunchFlag(config::Config::LF_WINDOW_SIZE)) {
		const auto& size = config.GetWindowSize();
		window.width = static_cast<uint16_t>(size.width);
		window.height = static_cast<uint16_t>(size.height);
	}
	window.vsync = !config.HasLaunchFlag(config::Config::LF_BENCHMARK);
	window.fullscreen = !config.HasLaunchFlag(config::Config::LF_WINDOWED);
	return window;
}

// An interrupt or termination request ends the run as a normal shutdown
// would, also when it comes before the engine exists.
std::atomic<Engine*> s_engine{ nullptr };
std::atomic<bool> s_termination_requested{ false };

void OnTerminationRequest() {
	s_termination_requested.store(true);
	Engine* engine = s_engine.load();
	if (engine) {
		engine->ShutDown();
	}
}

int Run(config::Config& config) {
	common::Mutex::SetMode(
		config.HasLaunchFlag(config::Config::LF_SINGLE_THREAD) ? common::Mutex::MM_SINGLE_THREAD
															   : common::Mutex::MM_MULTI_THREAD);
	util::LogHelper::Init();
	util::UUID::Init();
	util::FS::CreateDirectoryIfNotExists(config.GetPrefix(), '/');

	error_handler::Win32 error_handler;
	const WindowSettings window = GetWindowSettings(config);
	// Opens no socket until a connection asks it to.
	network::simpletcp::SimpleTCP network;
	scheduler::Simple scheduler;
	game::backend::Game game;
	resource::ResourceManager resource_manager(config.GetDataPath());
	loader::font::FreeType font_loader;
	loader::texture::SDL2 texture_loader;
	loader::sound::SDL2 sound_loader;
	loader::txt::TXTLoaders txt_loaders;
	input::sdl2::SDL2 input;
	graphics::opengl::OpenGL graphics(window.title, window.width, window.height, window.vsync, window.fullscreen);
	audio::sdl2::SDL2 audio;

	Engine engine(
		&config, &error_handler, &resource_manager, &font_loader, &texture_loader, &sound_loader, &txt_loaders,
		&scheduler, &input, &graphics, &audio, &network, &game);
	// Recorded now, started with the scheduler; the scheduler owns it.
	scheduler.AddTask(new task::main::Main());
	s_engine.store(&engine);
	if (s_termination_requested.load()) {
		engine.ShutDown();
	}
	const int result = engine.Run();
	s_engine.store(nullptr);
	return result;
}

}  // namespace

int main(int argc, char** argv) {
	platform::SetTerminationHandler(OnTerminationRequest);
	// The launcher may pass no arguments at all, not even the program path.
	config::Config config(argc > 0 && argv[0] ? argv[0] : "torvin");
	config.Init(argc, argv);
	try {
		return Run(config);
	}
	catch (const std::exception& e) {
		// A failure outside the engine's run (the prefix directory cannot be
		// made, a module cannot be built) ends the program as a fatal error
		// inside it would.
		error_handler::Win32().HandleError(std::runtime_error(e.what()));
	}
}
