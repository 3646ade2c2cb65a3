#pragma once

#include <atomic>
#include <functional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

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

// The one engine object: holds every module, fans log lines out to the
// registered listeners, and is reachable through g_engine while it exists.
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

	void ShutDown();
	bool IsShuttingDown() const { return m_is_shutting_down.load(); }

	// Called from any thread. Listeners run under a shared lock, so removing
	// one waits for calls in progress and it is never called afterwards.
	void Log(const std::string& text);
	void AddLogListener(const void* owner, const log_listener_t& callback);
	void RemoveLogListener(const void* owner);

	// An error that escaped a module on some thread: the program must end.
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

private:
	std::atomic<uint8_t> m_is_shutting_down{ 0 };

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
	std::string m_thread_error;
};

extern Engine* g_engine;
