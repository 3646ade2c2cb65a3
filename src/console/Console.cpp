/*
 * Keeps recent log lines and draws them as text actors in a UI scene while the console is open.
 * Log callbacks add lines to the history and queue ids and outdated actors; Iterate later applies
 * those queues to the scene. Show, Hide and the resize handler build or drop all line actors at
 * once. Lock guards the history and queues, and also catches lines logged by the thread that
 * already holds the mutex.
 */
#include "console/Console.h"

#include <algorithm>
#include <iterator>

#include "engine/Engine.h"
#include "graphics/Graphics.h"
#include "input/Event.h"
#include "input/Input.h"
#include "loader/font/FontLoader.h"
#include "loader/texture/TextureLoader.h"
#include "scene/Scene.h"
#include "scene/actor/Mesh.h"
#include "scene/actor/Text.h"
#include "types/Color.h"
#include "types/mesh/Rectangle.h"

namespace console {

namespace {

const types::Color TEXT_COLOR = { 0.5f, 1.0f, 0.6f, 1.0f };
const types::Color BACKGROUND_COLOR = { 0.0f, 0.025f, 0.0f, 0.6f };
// No lighting, no camera, positioned by the shader.
constexpr scene::actor::Actor::render_flag_t RENDER_FLAGS = scene::actor::Actor::RF_IGNORE_LIGHTING |
	scene::actor::Actor::RF_IGNORE_CAMERA | scene::actor::Actor::RF_USE_POSITION;
constexpr float TEXT_X = -1.0f;
constexpr float TEXT_Z = 0.1f;

// The console whose m_mutex this thread holds, if any.
thread_local const Console* t_holder = nullptr;

}  // namespace

// Holds m_mutex for a scope, or joins the scope that already holds it on this
// thread. Lines deferred meanwhile are taken before the mutex is released.
class Console::Lock {
public:
	// t_holder is thread-local, so it can be compared before locking: it equals console only if
	// this very thread set it. Locking a std::mutex again on the same thread is not allowed, hence
	// the joined scope.
	explicit Lock(Console* console)
		: m_console(console)
		, m_outer(t_holder == console) {
		if (!m_outer) {
			m_console->m_mutex.lock();
			t_holder = m_console;
		}
	}
	Lock(const Lock&) = delete;
	Lock& operator=(const Lock&) = delete;
	~Lock() {
		if (m_outer) {
			return;
		}
		// Taking a line logs nothing, so this ends.
		std::vector<std::string> deferred;
		// The swap leaves m_deferred empty and the loop walks a private vector. Running before the
		// unlock, it gives these lines their ids ahead of lines from waiting threads.
		deferred.swap(m_console->m_deferred);
		for (const auto& text : deferred) {
			m_console->AddLine(text);
		}
		t_holder = nullptr;
		m_console->m_mutex.unlock();
	}

private:
	Console* const m_console;
	const bool m_outer;
};

Console::Console()
	: m_graphics(g_engine->GetGraphics())
	, m_font(g_engine->GetFontLoader()->GetBuiltinFont(FONT_SIZE)) {}

Console::~Console() {
	// Normally stopped by its owner already; then this changes nothing.
	Stop();
}

void Console::Start() {
	Log("Initializing console");
	m_started = true;
	// The old actors must go first: AddLines makes actors only for lines without one, so survivors
	// would keep positions from the old line height. While hidden nothing is done, as Show lays
	// out afresh.
	m_graphics->AddOnWindowResizeHandler(this, [this](float) {
		if (m_visible.load()) {
			ClearActors();
			Layout();
			AddLines();
		}
	});
	g_engine->GetInput()->AddHandler(this, [this](const input::Event& event) {
		return OnInput(event);
	});
	g_engine->AddLogListener(this, [this](const std::string& text) {
		OnLog(text);
	});
}

// Hide comes last, when the input handler is gone and the grave key can no longer reopen the
// console.
void Console::Stop() {
	if (!m_started) {
		return;
	}
	m_started = false;
	Log("Destroying console");
	g_engine->RemoveLogListener(this);
	g_engine->GetInput()->RemoveHandler(this);
	m_graphics->RemoveOnWindowResizeHandler(this);
	Hide();
}

void Console::Iterate() {
	if (!m_visible.load()) {
		return;
	}
	Lock lock(this);
	for (auto* actor : m_actors_to_remove) {
		m_scene->RemoveActor(actor);
		// The entry is erased before the actor is deleted, so the loop that moves older lines
		// below never meets a dangling pointer.
		m_line_actors.erase(actor);
		delete actor;
	}
	m_actors_to_remove.clear();
	if (m_new_line_ids.empty()) {
		return;
	}
	// Older lines move up by what arrived; the new ones fill in below.
	const float a = static_cast<float>(m_new_line_ids.size()) * m_line_height;
	for (const auto& it : m_line_actors) {
		it.first->SetPositionY(it.first->GetPositionY() + a);
	}
	float y = m_margin - 1.0f + a;
	for (const size_t id : m_new_line_ids) {
		// Lowered before the lookup, so a line that is gone still uses up its slot. With two new
		// lines and a line height of 0.05, older lines rise by 0.1 and the new ones land at 0.05
		// above the bottom margin and right on it.
		y -= m_line_height;
		const auto line = m_history.find(id);
		// Lines that already left the history are skipped.
		if (line != m_history.end()) {
			line->second.actor = MakeLineActor(line->second.text, y);
			m_line_actors.emplace(line->second.actor, id);
		}
	}
	m_new_line_ids.clear();
}

std::vector<std::string> Console::GetHistory() {
	Lock lock(this);
	std::vector<std::string> result;
	result.reserve(m_history.size());
	for (const auto& it : m_history) {
		result.push_back(it.second.text);
	}
	return result;
}

std::unordered_map<scene::actor::Text*, size_t> Console::GetLineActors() {
	Lock lock(this);
	return m_line_actors;
}

bool Console::OnInput(const input::Event& event) {
	if (event.type != input::EV_KEY_DOWN || event.data.key.modifiers != input::KM_NONE ||
		event.data.key.code != input::K_GRAVE) {
		return false;
	}
	if (m_visible.load()) {
		Hide();
	}
	else {
		Show();
	}
	return true;
}

void Console::OnLog(const std::string& text) {
	// Checked before constructing a Lock, because a joined Lock would let AddLine change the
	// containers the outer scope is walking.
	if (t_holder == this) {
		m_deferred.push_back(text);
		return;
	}
	Lock lock(this);
	AddLine(text);
}

void Console::AddLine(const std::string& text) {
	const size_t id = m_next_line_id++;
	m_history.emplace_hint(m_history.end(), id, line_t{ text, nullptr });
	const bool visible = m_visible.load();
	if (id > HISTORY_SIZE) {
		const auto old = m_history.find(id - HISTORY_SIZE);
		if (old != m_history.end()) {
			if (visible && old->second.actor) {
				// Only queued here, since this may run on any logging thread; Iterate does the
				// removal. Until then the actor stays in m_line_actors.
				m_actors_to_remove.push_back(old->second.actor);
			}
			m_history.erase(old);
		}
	}
	if (visible) {
		m_new_line_ids.push_back(id);
	}
}

void Console::Show() {
	if (m_visible.load()) {
		return;
	}
	m_scene = new scene::Scene("Console", scene::SCENE_TYPE_UI);
	m_background = new scene::actor::Mesh(
		"ConsoleBackground", new types::mesh::Rectangle({ -1.0f, -1.0f }, { 1.0f, 1.0f }, 0.0f));
	m_background->SetRenderFlags(RENDER_FLAGS);
	m_background->SetTexture(g_engine->GetTextureLoader()->GetColorTexture(BACKGROUND_COLOR));
	m_scene->AddActor(m_background);
	m_graphics->AddScene(m_scene);
	Layout();
	// Set before AddLines: a line logged from here on is queued, so it cannot fall between the
	// initial fill and the first Iterate.
	m_visible.store(true);
	AddLines();
}

void Console::Hide() {
	if (!m_visible.load()) {
		return;
	}
	// Cleared first so that new lines stop being queued; ClearActors then empties what is left
	// while the scene still exists.
	m_visible.store(false);
	ClearActors();
	m_scene->RemoveActor(m_background);
	delete m_background;
	m_background = nullptr;
	m_graphics->RemoveScene(m_scene);
	delete m_scene;
	m_scene = nullptr;
}

void Console::Layout() {
	const size_t height = m_graphics->GetViewportHeight();
	// A height of 608 gives (608 - 8) / 15 = 40 lines, each 2 / 40 = 0.05 high on an axis from -1
	// to 1. The comparison keeps heights below the margin from wrapping around.
	m_visible_line_count = height > VERTICAL_MARGIN ? (height - VERTICAL_MARGIN) / LINE_PITCH : 0;
	// A window too small for one line still gets finite positions.
	m_line_height = 2.0f / static_cast<float>(std::max<size_t>(m_visible_line_count, 1));
	m_margin = 2.0f / static_cast<float>(std::max<size_t>(height / 4, 1));
}

void Console::AddLines() {
	Lock lock(this);
	const size_t shown = std::min(m_history.size(), m_visible_line_count);
	// Starts one line above the oldest line shown, so the newest ends up exactly at the bottom
	// margin, however few lines there are.
	float y = m_margin - 1.0f + static_cast<float>(shown) * m_line_height;
	for (auto it = std::prev(m_history.end(), static_cast<std::ptrdiff_t>(shown)); it != m_history.end(); ++it) {
		y -= m_line_height;
		if (!it->second.actor) {
			it->second.actor = MakeLineActor(it->second.text, y);
			m_line_actors.emplace(it->second.actor, it->first);
		}
	}
	// Lines queued since the console became visible are drawn now already.
	m_new_line_ids.clear();
}

// m_line_actors owns every line actor, including those waiting in m_actors_to_remove. Each is
// therefore deleted once through the map, and the queue is merely cleared. The history lookup can
// fail for lines already dropped.
void Console::ClearActors() {
	Lock lock(this);
	for (const auto& it : m_line_actors) {
		m_scene->RemoveActor(it.first);
		const auto line = m_history.find(it.second);
		if (line != m_history.end()) {
			line->second.actor = nullptr;
		}
		delete it.first;
	}
	m_line_actors.clear();
	m_new_line_ids.clear();
	m_actors_to_remove.clear();
}

// The caller must record the returned actor in m_line_actors, or nothing will delete it.
scene::actor::Text* Console::MakeLineActor(const std::string& text, const float y) {
	auto* actor = new scene::actor::Text(m_font, text, types::Color(1.0f, 1.0f, 1.0f, 0.0f));
	actor->SetColor(TEXT_COLOR);
	actor->SetRenderFlags(RENDER_FLAGS);
	actor->SetPosition({ TEXT_X, y, TEXT_Z });
	m_scene->AddActor(actor);
	return actor;
}

}  // namespace console
