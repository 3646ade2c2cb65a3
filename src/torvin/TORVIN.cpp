#include "torvin/TORVIN.h"

#include <atomic>
#include <stdexcept>

#include "common/Thread.h"
#include "config/Config.h"
#include "console/Console.h"
#include "engine/Engine.h"
#include "game/backend/Game.h"
#include "game/backend/Player.h"
#include "game/backend/State.h"
#include "game/backend/faction/Faction.h"
#include "game/backend/faction/FactionManager.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "game/frontend/Game.h"
#include "gc/Reachable.h"
#include "gc/Space.h"
#include "osk/Async.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/Types.h"
#include "osk/callable/Native.h"
#include "osk/context/GlobalContext.h"
#include "osk/value/Callable.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "platform/Time.h"
#include "resource/ResourceManager.h"
#include "ui/UI.h"
#include "util/FS.h"

namespace {

constexpr uint64_t LOADER_INTERVAL_MS = 100;
constexpr uint8_t LOADER_MAX_DOTS = 3;
constexpr uint64_t GAME_POLL_NS = 10000000;
constexpr size_t SINGLE_PLAYER_SLOTS = 7;
const std::string SINGLE_PLAYER_NAME = "Player";
const std::string GAME_THREAD = "GAME";

}  // namespace

TORVIN::TORVIN()
	: osk::GCWrappable(nullptr)
	, m_self(std::make_shared<osk::Wrappable*>(this)) {
	Log("Creating global state");
	m_engine = new osk::OSK();
	// Every global context made from now on, those of included scripts too,
	// gets #main.
	m_engine->AddRootObject(this);
	m_engine->AddBindings(this);
	m_context = m_engine->CreateGlobalContext("");
	m_space = m_engine->GetGCSpace();

	const auto* config = g_engine->GetConfig();
	const std::string main_script = util::FS::JoinPath({ config->GetDataPath(), "default", config->GetMainScript() }, '/');

	try {
		Accumulate([this]() {
			m_ui = new ui::UI(m_space, m_context, osk::si_t(), osk::ExecutionPointer());
		});
		m_console = new console::Console();
		m_console->Start();
		Accumulate([this, main_script, config]() {
			const osk::si_t si;
			osk::ExecutionPointer ep;
			m_engine->GetInclude(m_space, m_context, si, ep, main_script);
			for (const auto& mod : config->GetModPaths()) {
				m_engine->GetInclude(m_space, m_context, si, ep, util::FS::JoinPath({ mod, "main" }, '/'));
			}
		});
	}
	catch (...) {
		TearDown();
		throw;
	}
}

TORVIN::~TORVIN() {
	if (m_is_loader_visible) {
		HideLoader();
	}
	Log("Destroying global state");
	TearDown();
}

void TORVIN::TearDown() {
	*m_self = nullptr;
	if (m_frontend) {
		m_frontend->Stop();
		delete m_frontend;
		m_frontend = nullptr;
	}
	m_engine->GetAsync()->StopTimers();
	if (m_console) {
		m_console->Stop();
		delete m_console;
		m_console = nullptr;
	}
	// The game module outlives this object and its space: it must keep
	// nothing of either. Its thread may be in the middle of a step with the
	// state, so the state goes only once the module has answered a reset
	// that it took without it (a reset also waits for map work to end).
	auto* game = g_engine ? g_engine->GetGame() : nullptr;
	if (game) {
		const bool ours = m_state && game->GetState() == m_state;
		// Also waits for a stop of the module that is deleting its game
		// under this space, having unlinked the state itself already.
		game->UnlinkState();
		if (ours) {
			AwaitGameModule(game->MT_Reset());
		}
	}
	Accumulate([this, game]() {
		if (m_ui) {
			osk::ExecutionPointer ep;
			m_ui->Destroy(m_space, m_context, osk::si_t(), ep);
		}
		if (game) {
			game->ClearHandlers();
			game->ClearEventHandlers();
		}
		if (m_state) {
			m_state->UnsetGame();
		}
	});
	// The space and everything in it (the UI root and the game state among
	// them) go with the engine.
	delete m_engine;
	m_engine = nullptr;
	m_space = nullptr;
	m_context = nullptr;
	m_ui = nullptr;
	m_state = nullptr;
	m_script_object = nullptr;
	m_main_callbacks.clear();
}

void TORVIN::Accumulate(const std::function<void()>& f) {
	m_space->Accumulate(this, f);
}

void TORVIN::RunMain() {
	// By index: a callback may register further callbacks, which run too.
	for (size_t i = 0; i < m_main_callbacks.size(); i++) {
		Accumulate([this, i]() {
			const osk::si_t si;
			osk::ExecutionPointer ep;
			if (!m_script_object) {
				m_script_object = static_cast<osk::value::Object*>(Wrap(m_space, m_context, si, ep));
			}
			m_main_callbacks[i]->Run(m_space, m_context, si, ep, { m_script_object });
		});
	}
}

void TORVIN::Iterate() {
	bool ticked = false;
	while (m_loader_timer.HasTicked()) {
		m_loader_dots = m_loader_dots % LOADER_MAX_DOTS + 1;
		ticked = true;
	}
	if (ticked) {
		UpdateLoaderText();
	}
	m_engine->Iterate();
	m_ui->Iterate();
	// Script errors of the menu, the lobby or a failed start, which no game
	// view shows.
	if (auto* game = g_engine->GetGame()) {
		for (const auto& text : game->TakeErrorsForPopup()) {
			ShowError(text, {});
		}
	}
	if (m_frontend) {
		m_frontend->Iterate();
	}
	// Asked for from inside the frontend's step, which must end first. The
	// road is the reset's, so the next game's interface finds no handlers,
	// elements or classes of this one.
	if (m_is_main_menu_requested) {
		m_is_main_menu_requested = false;
		EndGame();
		Accumulate([this]() {
			const osk::si_t si;
			osk::ExecutionPointer ep;
			RequestReset(m_space, m_context, si, ep);
		});
	}
	if (m_is_reset_requested.load()) {
		m_is_reset_requested.store(false);
		std::atomic_thread_fence(std::memory_order_seq_cst);
		ResetGameModule();
		// What the reset left in the script space's queue (the game module's
		// handlers dropped) runs before the entries register theirs anew.
		m_space->ProcessPendingAccumulations();
		RunMain();
	}
	if (m_console) {
		m_console->Iterate();
	}
}

void TORVIN::RequestReset(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	auto* game = g_engine->GetGame();
	ClearHandlers();
	m_ui->Clear(space, ctx, si, ep);
	game->ClearHandlers();
	game->ClearEventHandlers();
	// The game module's reset and the new run of the main callbacks follow
	// in the next Iterate.
	m_is_reset_requested.store(true);
	std::atomic_thread_fence(std::memory_order_seq_cst);
}

void TORVIN::ResetGameModule() {
	AwaitGameModule(g_engine->GetGame()->MT_Reset());
}

void TORVIN::AwaitGameModule(const uint64_t request_id) {
	auto* game = g_engine->GetGame();
	// With --single-thread, or on an engine without threads, the game module
	// runs on this thread: waiting for another one would never end, so it
	// answers here. A game thread that has stopped answers nothing more, and
	// touches nothing more either.
	const common::Thread* game_thread = nullptr;
	for (const auto& thread : g_engine->GetThreads()) {
		if (thread->GetThreadName() == GAME_THREAD) {
			game_thread = thread.get();
		}
	}
	for (;;) {
		auto response = game->MT_GetResponse(request_id);
		if (response.result != game::backend::R_NONE) {
			game->DestroyResponse(response);
			return;
		}
		if (!game_thread) {
			game->ProcessRequests();
		}
		else if (game_thread->GetState() == common::Thread::TS_STOPPED) {
			return;
		}
		else {
			platform::SleepNs(GAME_POLL_NS);
		}
	}
}

void TORVIN::S_Init(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::string* path) {
	auto* resource_manager = g_engine->GetResourceManager();
	if (!m_state) {
		Accumulate([this]() {
			m_state = new game::backend::State(m_space, m_context, this);
		});
		m_state->settings.global.Initialize();
	}
	else if (resource_manager->GetDetectedType() != resource::IT_NONE) {
		S_Ready(space, ctx, si, ep);
		return;
	}
	bool found = true;
	try {
		if (path) {
			resource_manager->Init({ *path }, resource::IT_AUTO);
		}
		else {
			const auto* config = g_engine->GetConfig();
			resource_manager->Init(config->GetPossibleNebuPaths(), config->GetNebuType());
		}
	}
	catch (const std::runtime_error&) {
		// What failed is not shown: the prompt asks for a path.
		found = false;
	}
	if (!found) {
		Trigger(this, "nebupath_prompt",
			[this, path](gc::Space* space, osk::context::Context* ctx, const osk::si_t&, osk::ExecutionPointer&,
				std::map<std::string, osk::Value*>& args) {
				args.emplace("set_nebupath",
					new osk::callable::Native(space, ctx,
						[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							osk::ExecutionPointer& ep, const std::vector<osk::Value*>& arguments) -> osk::Value* {
							osk::ExpectArgs(arguments, 1, ctx, si, ep);
							const std::string path = static_cast<osk::value::String*>(
								osk::ExpectArgType(arguments, 0, osk::Value::T_STRING, ctx, si, ep))
														 ->Text();
							S_Init(space, ctx, si, ep, &path);
							return new osk::value::Undefined(space);
						}));
				if (path) {
					args.emplace("last_failed_path", new osk::value::String(space, *path));
				}
			});
		return;
	}
	// The installation is found and used whether or not config.yml takes the
	// path; a failed write is reported once the start-up went on.
	std::string unsaved;
	if (path) {
		try {
			g_engine->GetConfig()->SetNebuPath(*path);
		} catch (const std::runtime_error& e) {
			unsaved = std::string("Unable to remember the NEBU path: ") + e.what();
		}
	}
	S_Ready(space, ctx, si, ep);
	if (!unsaved.empty()) {
		ShowError(unsaved, {});
	}
}

void TORVIN::S_Ready(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	EndGame();
	const auto* config = g_engine->GetConfig();
	if (config->HasLaunchFlag(config::Config::LF_QUICKSTART)) {
		InitGameState(space, ctx, si, ep);
		m_state->settings.local.game_mode = game::backend::settings::LocalSettings::GM_SINGLE;
		m_state->settings.global.Initialize();
		game::backend::faction::Faction* faction = nullptr;
		if (config->HasLaunchFlag(config::Config::LF_QUICKSTART_FACTION)) {
			const auto* fm = m_state->GetFM();
			faction = fm->Get(config->GetQuickstartFaction());
			if (!faction) {
				std::string text =
					"Faction \"" + config->GetQuickstartFaction() + "\" does not exist. Available factions:";
				for (const auto* available : fm->GetAll()) {
					text += " " + available->id;
				}
				throw std::runtime_error(text);
			}
		}
		InitSinglePlayer(faction);
		osk::ExecutionPointer ep_copy = ep;
		StartGame(m_space, ctx, si, ep_copy);
	}
	else if (!config->HasLaunchFlag(config::Config::LF_SKIPINTRO) &&
		g_engine->GetResourceManager()->GetDetectedType() != resource::IT_LEGACY) {
		S_Intro(space, ctx);
	}
	else {
		S_MainMenu(space, ctx, si, ep);
	}
}

void TORVIN::S_Intro(gc::Space*, osk::context::Context*) {
	Trigger(this, "intro", nullptr);
}

void TORVIN::S_MainMenu(gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	auto* state = RequireState(ctx, si, ep);
	Trigger(this, "mainmenu_show",
		[state](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			std::map<std::string, osk::Value*>& args) {
			args.emplace("settings", state->settings.Wrap(space, ctx, si, ep));
		});
}

void TORVIN::S_Game(gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
	Trigger(this, "mainmenu_hide", nullptr);
	m_frontend->Start();
}

void TORVIN::EndGame() {
	HideLoader();
	m_is_game_running = false;
	// It stays allocated, and iterated, until the next game replaces it.
	if (m_frontend) {
		m_frontend->Stop();
	}
}

void TORVIN::InitGameState(gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	auto* state = RequireState(ctx, si, ep);
	if (m_is_game_running) {
		throw osk::Exception(osk::EC_GAME, "Game is already running", ctx, si, ep);
	}
	state->Reset();
	auto* game = g_engine->GetGame();
	state->SetGame(game);
	game->SetState(state);
	state->WithOSK(this, [this, state](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
		Trigger(this, "configure_state",
			[state](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				std::map<std::string, osk::Value*>& args) {
				args.emplace("fm", state->GetFM()->Wrap(space, ctx, si, ep));
			});
	});
}

void TORVIN::InitSinglePlayer(game::backend::faction::Faction* faction) {
	auto& settings = m_state->settings;
	m_state->slots->Resize(SINGLE_PLAYER_SLOTS);
	settings.local.player_name = SINGLE_PLAYER_NAME;
	auto* player = new game::backend::Player(SINGLE_PLAYER_NAME, game::backend::Player::PR_SINGLE, faction,
		settings.global.rules.GetDefaultDifficultyLevel());
	m_state->AddPlayer(player);
	m_state->AddCIDSlot(0, 0);
	auto* slot = m_state->slots->GetSlot(0);
	slot->SetPlayer(player, 0, "");
	slot->SetPlayerFlag(game::backend::slot::Slot::PF_READY);
	slot->SetLinkedTVID(settings.local.account.GetTVID());
}

void TORVIN::StartGame(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	m_is_game_running = true;
	if (m_frontend) {
		m_frontend->Stop();
		delete m_frontend;
	}
	m_frontend = new game::frontend::Game(this, m_state, m_ui,
		[this]() {
			Trigger(this, "start_game", nullptr);
		},
		nullptr);
	S_Game(space, ctx, si, ep);
	Trigger(this, "configure_game",
		[](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			std::map<std::string, osk::Value*>& args) {
			args.emplace("game", g_engine->GetGame()->Wrap(space, ctx, si, ep));
		});
}

void TORVIN::ReturnToMainMenu() {
	m_is_main_menu_requested = true;
}

game::backend::State* TORVIN::RequireState(osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (!m_state) {
		throw osk::Exception(osk::EC_GAME, "Game not initialized", ctx, si, ep);
	}
	return m_state;
}

void TORVIN::ShowLoader(const std::string& text) {
	if (!m_is_loader_visible) {
		m_is_loader_visible = true;
		m_loader_text = text;
		m_loader_dots = 1;
		m_loader_timer.SetInterval(LOADER_INTERVAL_MS);
		TriggerLoaderEvent("loader_show", nullptr);
	}
	UpdateLoaderText();
}

void TORVIN::SetLoaderText(const std::string& text) {
	if (!m_is_loader_visible) {
		ShowLoader(text);
		return;
	}
	m_loader_text = text;
	UpdateLoaderText();
}

void TORVIN::HideLoader() {
	if (!m_is_loader_visible) {
		return;
	}
	m_is_loader_visible = false;
	m_loader_timer.Stop();
	TriggerLoaderEvent("loader_hide", nullptr);
}

void TORVIN::UpdateLoaderText() {
	const std::string text =
		m_loader_text + std::string(m_loader_dots, '.') + std::string(LOADER_MAX_DOTS - m_loader_dots, ' ');
	TriggerLoaderEvent("loader_text",
		[text](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
			std::map<std::string, osk::Value*>& args) {
			args.emplace("text", new osk::value::String(space, text));
		});
}

void TORVIN::TriggerLoaderEvent(const std::string& event, const osk::Wrappable::f_args_t& f_args) {
	try {
		Trigger(m_ui, event, f_args);
	}
	catch (const osk::Exception&) {
		// The loader is only a view: a failing handler must not stop the work
		// it shows.
	}
}

void TORVIN::ShowError(const std::string& text, const std::function<void()>& on_close) {
	Log(text);
	auto closed = std::make_shared<bool>(false);
	Trigger(m_ui, "error_popup",
		[text, on_close, closed](gc::Space* space, osk::context::Context* ctx, const osk::si_t&,
			osk::ExecutionPointer&, std::map<std::string, osk::Value*>& args) {
			args.emplace("text", new osk::value::String(space, text));
			args.emplace("on_close",
				new osk::callable::Native(space, ctx,
					[on_close, closed](gc::Space* space, osk::context::Context*, const osk::si_t&,
						osk::ExecutionPointer&, const std::vector<osk::Value*>&) -> osk::Value* {
						if (!*closed) {
							*closed = true;
							if (on_close) {
								on_close();
							}
						}
						return new osk::value::Undefined(space);
					}));
		});
}

osk::Value* TORVIN::Trigger(
	osk::Wrappable* target, const std::string& event, const osk::Wrappable::f_args_t& f_args) {
	// Queued when called off the space's thread, it runs after this call has
	// returned: it keeps copies, and its result reaches nobody.
	const auto result = std::make_shared<osk::Value*>(nullptr);
	Accumulate([this, target, event, f_args, result]() {
		const osk::si_t si;
		osk::ExecutionPointer ep;
		*result = target->Trigger(m_space, m_context, si, ep, event, f_args);
	});
	return *result;
}

void TORVIN::WithOSK(const osk_f_t& f) {
	m_state->WithOSK(this, f);
}

void TORVIN::GetReachableObjects(gc::Reachable& reachable) {
	osk::GCWrappable::GetReachableObjects(reachable);
	// The game module lives outside every space, but its script handlers and
	// event handlers are values of this one.
	if (g_engine) {
		reachable.Visit(g_engine->GetGame());
	}
	reachable.Visit(m_state);
	reachable.Visit(m_script_object);
	reachable.Visit(m_ui);
	for (auto* callback : m_main_callbacks) {
		reachable.Visit(callback);
	}
}
