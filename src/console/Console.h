#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/Module.h"

namespace graphics {
class Graphics;
}
namespace input {
class Event;
}
namespace scene {
class Scene;
namespace actor {
class Mesh;
class Text;
}  // namespace actor
}  // namespace scene
namespace types {
class Font;
}

namespace console {

// The on-screen log console: a full-window translucent overlay with the
// newest log lines at the bottom, toggled by the grave key. It keeps the
// last HISTORY_SIZE lines from Start on; while hidden a line costs one map
// insertion. Driven by its owner on the main thread; only the log listener
// runs on other threads, and it touches nothing but the history and the
// queues, under m_mutex.
//
// A line logged on a thread while that thread holds m_mutex (a scene or actor
// operation that logs, say) is not taken at once, which would deadlock or
// change the containers being walked: it waits in m_deferred and is taken
// when the lock is released.
class Console : public common::Module {
	TORVIN_CLASS(common::Module, "Console")

public:
	static constexpr size_t HISTORY_SIZE = 1024;
	static constexpr uint8_t FONT_SIZE = 15;
	static constexpr size_t LINE_PITCH = 15;
	static constexpr size_t VERTICAL_MARGIN = 8;

	// Takes the graphics module and the built-in font from the engine.
	Console();
	Console(const Console&) = delete;
	Console& operator=(const Console&) = delete;
	~Console() override;

	void Start() override;
	void Stop() override;
	void Iterate() override;

	bool IsVisible() const { return m_visible.load(); }
	// What tests look at: the lines kept (oldest first), how many fit, and
	// the text actors that exist with the line each shows.
	std::vector<std::string> GetHistory();
	size_t GetVisibleLineCount() const { return m_visible_line_count; }
	float GetLineHeight() const { return m_line_height; }
	float GetMargin() const { return m_margin; }
	scene::Scene* GetScene() const { return m_scene; }
	std::unordered_map<scene::actor::Text*, size_t> GetLineActors();

private:
	struct line_t {
		std::string text;
		scene::actor::Text* actor;
	};
	class Lock;

	bool OnInput(const input::Event& event);
	void OnLog(const std::string& text);
	// Takes one line; m_mutex is held.
	void AddLine(const std::string& text);

	void Show();
	void Hide();
	void Layout();
	void AddLines();
	void ClearActors();
	// m_mutex is held.
	scene::actor::Text* MakeLineActor(const std::string& text, float y);

	graphics::Graphics* const m_graphics;
	types::Font* const m_font;
	bool m_started = false;
	std::atomic<bool> m_visible{ false };
	scene::Scene* m_scene = nullptr;
	scene::actor::Mesh* m_background = nullptr;
	std::unordered_map<scene::actor::Text*, size_t> m_line_actors;
	size_t m_visible_line_count = 0;
	float m_line_height = 0.0f;
	float m_margin = 0.0f;

	// Always a real lock: lines are logged from the engine's own thread as
	// well as from the one that runs the modules, even in single-thread mode
	// (where common::Mutex locks nothing).
	std::mutex m_mutex;
	size_t m_next_line_id = 1;
	std::map<size_t, line_t> m_history;
	std::vector<size_t> m_new_line_ids;
	std::vector<scene::actor::Text*> m_actors_to_remove;
	// Lines logged by the thread that holds m_mutex; only that thread
	// touches it.
	std::vector<std::string> m_deferred;
};

}  // namespace console
