#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/frontend/Application.h"
#include "osk/Bindings.h"
#include "osk/GCWrappable.h"
#include "util/Timer.h"

namespace osk {
class OSK;
class ExecutionPointer;
class Value;
struct si_t;
namespace context {
class Context;
}
namespace value {
class Callable;
class Object;
}  // namespace value
}  // namespace osk
namespace console {
class Console;
}
namespace ui {
class UI;
}
namespace game {
namespace backend {
class State;
namespace faction {
class Faction;
}
}  // namespace backend
namespace frontend {
class Game;
}
}  // namespace game

// The application object: the root of what the interface scripts see. It
// owns the one script engine (with its global context and space), the UI
// root, the console, the callbacks that main scripts register with #main,
// the loader and the game setup, and walks the program through installation
// search, intro, main menu and game, whose frontend game module it drives.
// Scripts see it as `torvin`. Everything
// runs on the MAIN thread, which owns the space; the collector only marks.
class TORVIN : public osk::GCWrappable, public osk::Bindings, public game::frontend::Application {
	TORVIN_CLASS(common::Class, "TORVIN")

public:
	typedef std::function<void(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep)>
		osk_f_t;

	// Creates the script engine, the UI root and the console, then includes
	// the main script and every mod's main script; their errors pass on.
	// Needs the engine with its configuration, graphics, input, font loader
	// and game module.
	TORVIN();
	TORVIN(const TORVIN&) = delete;
	TORVIN& operator=(const TORVIN&) = delete;
	~TORVIN() override;

	// Runs every #main callback in registration order with the `torvin`
	// object, which the first run builds.
	void RunMain();
	// One main-thread step: loader dots, script timers and queued work, the
	// UI's frame callbacks, a requested reset, the console.
	void Iterate();

	// The start-up sequence.
	void S_Init(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string* path = nullptr);
	void S_Ready(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);
	void S_Intro(gc::Space* space, osk::context::Context* ctx);
	void S_MainMenu(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);
	void S_Game(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);

	// Game setup and start. Script errors (game not initialised, already
	// running) carry the caller's position.
	void InitGameState(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);
	void InitSinglePlayer(game::backend::faction::Faction* faction);
	void StartGame(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);

	// The loader. Errors of script handlers of its events are dropped.
	void ShowLoader(const std::string& text) override;
	void SetLoaderText(const std::string& text) override;
	void HideLoader() override;
	void UpdateLoaderText();
	// Logs the text and raises "error_popup" on the UI object with the text
	// and a callable that runs on_close (at most once).
	void ShowError(const std::string& text, const std::function<void()>& on_close) override;

	// Fires the target's script event in the application's space and global
	// context, inside an accumulation; the result stays valid while the
	// caller's own accumulation (or script call) lasts.
	osk::Value* Trigger(osk::Wrappable* target, const std::string& event, const osk::Wrappable::f_args_t& f_args);
	// The script object's own trigger stays callable beside it.
	using osk::GCWrappable::Trigger;
	// Script work in the application's context through the game state, with
	// this object as the collector's root.
	void WithOSK(const osk_f_t& f) override;
	// The game has ended (the frontend's quit road): once the frontend's
	// step is over, the game ends on this side and the reset follows, as
	// the script member `reset` asks for it.
	void ReturnToMainMenu() override;
	// Back to the start, the one road for every return to the main menu:
	// the handlers of the `torvin` object and of the game module go, the UI
	// root is emptied and its classes dropped, and the next Iterate resets
	// the game module and runs the main callbacks again.
	void RequestReset(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);

	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;
	void GetReachableObjects(gc::Reachable& reachable) override;
	// Declares #main in every global context of the engine.
	void AddToContext(gc::Space* space, osk::context::Context* ctx, osk::ExecutionPointer& ep) override;

	osk::OSK* GetOSK() const { return m_engine; }
	gc::Space* GetGCSpace() const { return m_space; }
	osk::context::Context* GetContext() const { return m_context; }
	ui::UI* GetUI() const { return m_ui; }
	console::Console* GetConsole() const { return m_console; }
	game::backend::State* GetState() const { return m_state; }
	bool IsGameRunning() const { return m_is_game_running; }
	bool IsLoaderVisible() const { return m_is_loader_visible; }

private:
	// Runs f in an accumulation of the space with this object as root.
	void Accumulate(const std::function<void()>& f);
	// What construction made, undone in reverse; also after a failed include.
	void TearDown();
	// Triggers a loader event on the UI object, dropping script errors.
	void TriggerLoaderEvent(const std::string& event, const osk::Wrappable::f_args_t& f_args);
	// Asks the game module to reset and waits for its answer.
	void ResetGameModule();
	// Waits for the game module's answer to a request and releases it.
	void AwaitGameModule(uint64_t request_id);
	// The application's side of ending a game: loader hidden, no game
	// running, the frontend game module stopped.
	void EndGame();
	// The game state, or "OSKGameError" "Game not initialized".
	game::backend::State* RequireState(osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);

	// Handed to the members "on", "off" and "trigger"; cleared when this
	// object goes.
	std::shared_ptr<osk::Wrappable*> m_self;
	osk::OSK* m_engine = nullptr;
	osk::context::Context* m_context = nullptr;
	gc::Space* m_space = nullptr;
	osk::value::Object* m_script_object = nullptr;
	console::Console* m_console = nullptr;
	std::vector<osk::value::Callable*> m_main_callbacks;
	ui::UI* m_ui = nullptr;
	bool m_is_loader_visible = false;
	std::string m_loader_text;
	uint8_t m_loader_dots = 0;
	util::Timer m_loader_timer;
	game::backend::State* m_state = nullptr;
	bool m_is_game_running = false;
	game::frontend::Game* m_frontend = nullptr;
	bool m_is_main_menu_requested = false;
	std::atomic<bool> m_is_reset_requested{ false };
};
