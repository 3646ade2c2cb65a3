#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace common {
class Module;
class Thread;
}  // namespace common

namespace config {
class Config;
}
namespace error_handler {
class ErrorHandler;
}
namespace resource {
class ResourceManager;
}
namespace loader {
namespace font {
class FontLoader;
}
namespace texture {
class TextureLoader;
}
namespace sound {
class SoundLoader;
}
namespace txt {
class TXTLoaders;
}
}  // namespace loader
namespace scheduler {
class Scheduler;
}
namespace input {
class Input;
}
namespace graphics {
class Graphics;
}
namespace audio {
class Audio;
}
namespace network {
class Network;
}
namespace game {
namespace backend {
class Game;
}
}  // namespace game
namespace gc {
class GC;
}

// The one engine object: holds every module, builds the threads that drive
// them, runs until shutdown is asked for, fans log lines out to the
// registered listeners, and is reachable through g_engine while it exists.
// An engine without a configuration builds no threads and only carries the
// log (as tests use it).
class Engine {
public:
	typedef std::function<void(const std::string&)> log_listener_t;

	Engine(
		config::Config* config,
		error_handler::ErrorHandler* error_handler,
		resource::ResourceManager* resource_manager,
		loader::font::FontLoader* font_loader,
		loader::texture::TextureLoader* texture_loader,
		loader::sound::SoundLoader* sound_loader,
		loader::txt::TXTLoaders* txt_loaders,
		scheduler::Scheduler* scheduler,
		input::Input* input,
		graphics::Graphics* graphics,
		audio::Audio* audio,
		network::Network* network,
		game::backend::Game* game);
	Engine(const Engine&) = delete;
	Engine& operator=(const Engine&) = delete;
	~Engine();

	// Runs every thread until ShutDown, then stops them. Returns 0, or 1 after
	// an error that went to the error handler. Called once, on the process's
	// main thread.
	int Run();

	// Safe from any thread.
	void ShutDown();
	bool IsShuttingDown() const { return m_is_shutting_down.load(); }

	// Called from any thread. Listeners run under a shared lock, so removing
	// one waits for calls in progress and it is never called afterwards.
	void Log(const std::string& text);
	void AddLogListener(const void* owner, const log_listener_t& callback);
	void RemoveLogListener(const void* owner);

	// An error that escaped a module on some thread: the program must end.
	// Run stops the threads and hands the first such error to the error
	// handler.
	void HandleThreadError(const std::string& text);

	config::Config* GetConfig() const { return m_config; }
	error_handler::ErrorHandler* GetErrorHandler() const { return m_error_handler; }
	resource::ResourceManager* GetResourceManager() const { return m_resource_manager; }
	loader::font::FontLoader* GetFontLoader() const { return m_font_loader; }
	loader::texture::TextureLoader* GetTextureLoader() const { return m_texture_loader; }
	loader::sound::SoundLoader* GetSoundLoader() const { return m_sound_loader; }
	loader::txt::TXTLoaders* GetTXTLoaders() const { return m_txt_loaders; }
	scheduler::Scheduler* GetScheduler() const { return m_scheduler; }
	input::Input* GetInput() const { return m_input; }
	graphics::Graphics* GetGraphics() const { return m_graphics; }
	audio::Audio* GetAudio() const { return m_audio; }
	network::Network* GetNetwork() const { return m_network; }
	game::backend::Game* GetGame() const { return m_game; }
	gc::GC* GetGC() const { return m_gc; }

	// MAIN first, then NETWORK, GC and GAME as they exist.
	const std::vector<std::unique_ptr<common::Thread>>& GetThreads() const { return m_threads; }

private:
	common::Thread* NewThread(const std::string& name, float ips);
	static void Place(common::Thread* thread, common::Module* module);
	// The first error that a thread reported, if any.
	std::optional<std::string> GetThreadError();

	std::atomic<uint8_t> m_is_shutting_down{ 0 };
	std::vector<std::unique_ptr<common::Thread>> m_threads;

	config::Config* m_config;
	error_handler::ErrorHandler* m_error_handler;
	resource::ResourceManager* m_resource_manager;
	loader::font::FontLoader* m_font_loader;
	loader::texture::TextureLoader* m_texture_loader;
	loader::sound::SoundLoader* m_sound_loader;
	loader::txt::TXTLoaders* m_txt_loaders;
	scheduler::Scheduler* m_scheduler;
	input::Input* m_input;
	graphics::Graphics* m_graphics;
	audio::Audio* m_audio;
	network::Network* m_network;
	game::backend::Game* m_game;
	gc::GC* m_gc = nullptr;

	std::shared_mutex m_log_listeners_mutex;
	std::unordered_map<const void*, log_listener_t> m_log_listeners;

	std::mutex m_thread_error_mutex;
	std::optional<std::string> m_thread_error;
};

extern Engine* g_engine;
