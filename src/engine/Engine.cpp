#include "engine/Engine.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "audio/Audio.h"
#include "common/Thread.h"
#include "config/Config.h"
#include "error_handler/ErrorHandler.h"
#include "game/backend/Game.h"
#include "gc/GC.h"
#include "graphics/Graphics.h"
#include "input/Input.h"
#include "loader/font/FontLoader.h"
#include "loader/sound/SoundLoader.h"
#include "loader/texture/TextureLoader.h"
#include "network/Network.h"
#include "platform/Time.h"
#include "resource/ResourceManager.h"
#include "scheduler/Scheduler.h"

Engine* g_engine = nullptr;

namespace {

constexpr float BENCHMARK_IPS = 999999.9f;
constexpr float NETWORK_IPS = 250.0f;
constexpr float GC_IPS = 1.0f;
constexpr uint64_t RUN_POLL_NS = 100000000;
constexpr uint64_t STOP_POLL_NS = 50000000;

}  // namespace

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
	if (!m_config) {
		return;
	}

	// With --single-thread every group runs on MAIN, which then keeps its own
	// rate (the benchmark rate included) instead of taking each group's.
	const bool single_thread = m_config->HasLaunchFlag(config::Config::LF_SINGLE_THREAD);
	const float max_ips = static_cast<float>(m_config->GetMaxIPS());

	// MAIN, in this order: config, error handler, the font, texture and sound
	// loaders, the resource manager, input, graphics, audio; the scheduler
	// comes last. A module left null (a test gives only what it needs) is
	// placed on no thread; the text loaders are no module and are only held
	// for their accessor.
	auto* main = NewThread("MAIN", m_config->HasLaunchFlag(config::Config::LF_BENCHMARK) ? BENCHMARK_IPS : max_ips);
	Place(main, m_config);
	Place(main, m_error_handler);
	Place(main, m_font_loader);
	Place(main, m_texture_loader);
	Place(main, m_sound_loader);
	Place(main, m_resource_manager);
	Place(main, m_input);
	Place(main, m_graphics);
	Place(main, m_audio);

	// The network module's thread, at a fixed rate.
	auto* network_thread = single_thread ? main : NewThread("NETWORK", NETWORK_IPS);
	Place(network_thread, m_network);

	// The garbage collector, which the engine owns, once a second.
	auto* gc_thread = single_thread ? main : NewThread("GC", GC_IPS);
	m_gc = new gc::GC();
	Place(gc_thread, m_gc);

	// The game module's thread, at the --maxips rate, exists only when a game
	// module is given.
	if (m_game) {
		auto* game_thread = single_thread ? main : NewThread("GAME", max_ips);
		Place(game_thread, m_game);
	}

	// Iterated after everything else on MAIN, started last and stopped first.
	Place(main, m_scheduler);
}

Engine::~Engine() {
	g_engine = nullptr;
	for (auto& thread : m_threads) {
		if (thread->IsRunning()) {
			Log("WARNING: thread " + thread->GetThreadName() + " still running!");
		}
		// A thread that still runs is stopped and waited for as it goes: its
		// modules are destroyed right after the engine.
		thread.reset();
	}
	m_threads.clear();
	delete m_gc;
}

int Engine::Run() {
	// Threads started so far: only those are stopped and waited for.
	size_t started = 0;
	try {
		for (auto& thread : m_threads) {
			thread->Start();
			started++;
		}
	}
	catch (const std::exception& e) {
		// The threads that did start must stop before the error is handled.
		HandleThreadError(e.what());
	}

	try {
		while (!m_is_shutting_down.load()) {
			platform::SleepNs(RUN_POLL_NS);
		}
		Log("Shutting down");
		for (size_t i = 0; i < started; i++) {
			m_threads[i]->Stop();
		}
		for (;;) {
			platform::SleepNs(STOP_POLL_NS);
			const auto running = std::find_if(m_threads.begin(), m_threads.begin() + started, [](const auto& thread) {
				return thread->IsRunning();
			});
			if (running == m_threads.begin() + started) {
				break;
			}
		}
		const auto thread_error = GetThreadError();
		if (thread_error) {
			throw std::runtime_error(*thread_error);
		}
		return 0;
	}
	catch (const std::runtime_error& e) {
		if (m_error_handler) {
			m_error_handler->HandleError(e);
		}
		return 1;
	}
	catch (const std::exception& e) {
		if (m_error_handler) {
			m_error_handler->HandleError(std::runtime_error(e.what()));
		}
		return 1;
	}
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
		if (!m_thread_error) {
			m_thread_error = text;
		}
	}
	ShutDown();
}

std::optional<std::string> Engine::GetThreadError() {
	std::lock_guard guard(m_thread_error_mutex);
	return m_thread_error;
}

common::Thread* Engine::NewThread(const std::string& name, float ips) {
	m_threads.push_back(std::make_unique<common::Thread>(name));
	auto* thread = m_threads.back().get();
	thread->SetIPS(ips);
	return thread;
}

void Engine::Place(common::Thread* thread, common::Module* module) {
	if (module) {
		thread->AddModule(module);
	}
}
