#include "engine/Engine.h"

#include <mutex>

Engine* g_engine = nullptr;

Engine::Engine(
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
	game::backend::Game* game)
	: m_config(config)
	, m_error_handler(error_handler)
	, m_resource_manager(resource_manager)
	, m_font_loader(font_loader)
	, m_texture_loader(texture_loader)
	, m_sound_loader(sound_loader)
	, m_txt_loaders(txt_loaders)
	, m_scheduler(scheduler)
	, m_input(input)
	, m_graphics(graphics)
	, m_audio(audio)
	, m_network(network)
	, m_game(game) {
	g_engine = this;
}

Engine::~Engine() {
	g_engine = nullptr;
}

void Engine::ShutDown() {
	m_is_shutting_down.store(1);
}

void Engine::Log(const std::string& text) {
	std::shared_lock guard(m_log_listeners_mutex);
	for (const auto& it : m_log_listeners) {
		it.second(text);
	}
}

void Engine::AddLogListener(const void* owner, const log_listener_t& callback) {
	std::unique_lock guard(m_log_listeners_mutex);
	m_log_listeners.emplace(owner, callback);
}

void Engine::RemoveLogListener(const void* owner) {
	std::unique_lock guard(m_log_listeners_mutex);
	m_log_listeners.erase(owner);
}

void Engine::HandleThreadError(const std::string& text) {
	{
		std::lock_guard guard(m_thread_error_mutex);
		if (m_thread_error.empty()) {
			m_thread_error = text;
		}
	}
	ShutDown();
}
