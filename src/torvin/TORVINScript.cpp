// The script side of the application object: #main and the `torvin` object.
#include <atomic>
#include <cstdint>

#include "config/Config.h"
#include "engine/Engine.h"
#include "game/backend/Game.h"
#include "game/backend/ManagerMethods.h"
#include "game/backend/State.h"
#include "game/backend/connection/Client.h"
#include "game/backend/connection/Server.h"
#include "game/backend/slot/Slots.h"
#include "osk/Bindings.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/callable/Native.h"
#include "osk/context/Context.h"
#include "osk/value/Callable.h"
#include "osk/value/Object.h"
#include "osk/value/Undefined.h"
#include "torvin/TORVIN.h"
#include "ui/UI.h"

namespace {

// This one name serves twice in Wrap: as the class name of the script object and as the label
// handed to AddEventMethods.
const std::string OBJECT_CLASS = "TORVIN";

typedef std::function<osk::Value*(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)>
	no_args_t;

// A member that takes no arguments.
osk::callable::Native* NoArgs(gc::Space* space, osk::context::Context* ctx, no_args_t f) {
	// The argument count is checked before f is called, so a member called with arguments fails
	// without having done anything.
	return new osk::callable::Native(space, ctx,
		[f = std::move(f)](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			const std::vector<osk::Value*>& args) -> osk::Value* {
			osk::ExpectArgs(args, 0, ctx, si, ep);
			return f(space, ctx, si, ep);
		});
}

}  // namespace

// Whichever context a script registers from, its callback lands in the one list of this object,
// which RunMain walks.
void TORVIN::AddToContext(gc::Space* space, osk::context::Context* ctx, osk::ExecutionPointer& ep) {
	ctx->CreateBuiltin("main",
		new osk::callable::Native(space, ctx,
			[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				const std::vector<osk::Value*>& args) -> osk::Value* {
				osk::ExpectArgs(args, 1, ctx, si, ep);
				// The argument's own type counts: a reference is refused.
				osk::Value* callback = args[0];
				// The null test comes first because the type is read through the pointer. The cast
				// further down has no guard of its own and counts on FailType not returning.
				if (!callback || callback->type != osk::Value::T_CALLABLE) {
					osk::arguments::FailType(0, osk::Value::T_CALLABLE, callback, ctx, si, ep);
				}
				// The list holds plain pointers, which GetReachableObjects visits so that the
				// collector keeps them. Only TearDown empties it: a reset runs the same callbacks
				// again, and one that itself registers a callback adds another entry on each run.
				m_main_callbacks.push_back(static_cast<osk::value::Callable*>(callback));
				return new osk::value::Undefined(space);
			}),
		ep);
}

// RunMain calls this when it has no script object yet and keeps the result, so the members are
// built once. Members that need the game state therefore look at m_state when they are called, not
// here: it stays null until S_Init has run.
osk::Value* TORVIN::Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	auto* game = g_engine->GetGame();
	const auto undefined = [](gc::Space* space) {
		return new osk::value::Undefined(space);
	};

	osk::value::Object::properties_t members;
	// This has to come before the members below. It also puts in an "off", which the assignment
	// through [] replaces; emplace would leave the first one in place.
	game::backend::methods::AddEventMethods(space, ctx, m_self, OBJECT_CLASS.c_str(), members);
	// A handler id outside the 16-bit id range names no handler: refused, not
	// cut to its low bits.
	members["off"] = new osk::callable::Native(space, ctx,
		[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			const std::vector<osk::Value*>& args) -> osk::Value* {
			osk::ExpectArgsRange(args, 1, 2, ctx, si, ep);
			const std::string& event = game::backend::methods::StringArg(args, 0, ctx, si, ep);
			// A left-out id goes on to Off as 0, so Off cannot tell it from an explicit 0.
			const int64_t id = args.size() == 2 ? game::backend::methods::IntArg(args, 1, ctx, si, ep) : 0;
			// Without this test 65537 would be cut to 1 by the cast below, and the call would act
			// on handler 1.
			if (id < 0 || id > UINT16_MAX) {
				throw osk::Exception(
					osk::EC_INVALID_CALL, "Callback [" + event + "/" + std::to_string(id) + "] not found", ctx, si, ep);
			}
			Off(space, ctx, si, ep, event, static_cast<uint16_t>(id));
			return new osk::value::Undefined(space);
		});
	members.emplace("config", g_engine->GetConfig()->Wrap(space, ctx, si, ep));
	members.emplace("ui", m_ui->Wrap(space, ctx, si, ep));
	members.emplace("run",
		NoArgs(space, ctx,
			[this, undefined](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
				osk::ExecutionPointer& ep) -> osk::Value* {
				// Safe to call repeatedly: once a state exists and an installation is detected,
				// S_Init skips the search and goes to S_Ready, which ends a running game first.
				S_Init(space, ctx, si, ep);
				return undefined(space);
			}));
	members.emplace("exit",
		NoArgs(space, ctx,
			[undefined](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&)
				-> osk::Value* {
				g_engine->ShutDown();
				return undefined(space);
			}));
	members.emplace("mainmenu",
		NoArgs(space, ctx,
			[this, undefined](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
				osk::ExecutionPointer& ep) -> osk::Value* {
				// This only raises "mainmenu_show" with the settings. It does not itself stop a
				// running game or drop handlers; `reset` is the member for that.
				S_MainMenu(space, ctx, si, ep);
				return undefined(space);
			}));
	members.emplace("deinit",
		NoArgs(space, ctx,
			[this, undefined](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
				osk::ExecutionPointer& ep) -> osk::Value* {
				// Without a state this does nothing, whereas `init` raises an error. A running
				// game is refused because its frontend was given this same state.
				if (m_state) {
					if (m_is_game_running) {
						throw osk::Exception(osk::EC_GAME, "Game is still running", ctx, si, ep);
					}
					// The state is emptied but not released: m_state stays set, so `init` can
					// follow without another `run`.
					m_state->Reset();
				}
				return undefined(space);
			}));
	members.emplace("init",
		NoArgs(space, ctx,
			[this, undefined](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
				osk::ExecutionPointer& ep) -> osk::Value* {
				InitGameState(space, ctx, si, ep);
				return undefined(space);
			}));
	// Not built with NoArgs: arguments are accepted and ignored. Handlers and UI elements go
	// during the call, but the main callbacks run again only from Iterate, after this call has
	// returned.
	members.emplace("reset",
		new osk::callable::Native(space, ctx,
			[this, undefined](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
				osk::ExecutionPointer& ep, const std::vector<osk::Value*>&) -> osk::Value* {
				RequestReset(space, ctx, si, ep);
				return undefined(space);
			}));
	members.emplace("game", game->Wrap(space, ctx, si, ep));
	members.emplace("connect",
		NoArgs(space, ctx,
			[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
				-> osk::Value* {
				// Every refusal, the unset role in the switch included, comes before a connection
				// is created, so a failed call leaves the state as it was.
				auto* state = RequireState(ctx, si, ep);
				if (state->GetConnection()) {
					throw osk::Exception(osk::EC_GAME, "Connection is already established", ctx, si, ep);
				}
				if (m_is_game_running) {
					throw osk::Exception(osk::EC_GAME, "Game is already running", ctx, si, ep);
				}
				auto& local = state->settings.local;
				game::backend::connection::Connection* connection = nullptr;
				switch (local.network_role) {
					case game::backend::settings::LocalSettings::NR_SERVER:
						// The connection is created in the application's space, not the caller's,
						// and gets the address of the state's own local settings rather than a
						// copy made here.
						connection = new game::backend::connection::Server(m_space, &local);
						break;
					case game::backend::settings::LocalSettings::NR_CLIENT:
						connection = new game::backend::connection::Client(m_space, &local);
						break;
					default:
						throw osk::Exception(osk::EC_GAME, "Network role not set", ctx, si, ep);
				}
				state->SetConnection(connection);
				return connection->Wrap(space, ctx, si, ep);
			}));
	members.emplace("start_game",
		NoArgs(space, ctx,
			[this, undefined](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
				osk::ExecutionPointer& ep) -> osk::Value* {
				auto* state = RequireState(ctx, si, ep);
				// StartGame does not check this itself: it would stop and delete the frontend of
				// the running game.
				if (m_is_game_running) {
					throw osk::Exception(osk::EC_GAME, "Game is already running", ctx, si, ep);
				}
				// No slots means that nobody set up a lobby. InitSinglePlayer then makes seven
				// slots and puts one player without a chosen faction into slot 0.
				if (state->slots->GetSlots().empty()) {
					InitSinglePlayer(nullptr);
				}
				StartGame(space, ctx, si, ep);
				return undefined(space);
			}));
	// No setter: every assignment to a member is refused as read-only.
	return new osk::value::Object(space, ctx, si, ep, std::move(members), OBJECT_CLASS, this);
}
