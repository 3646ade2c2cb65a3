/*
 * Carries a connection from opening to closing by polling. Connect and Disconnect only start a
 * request; IterateAndMaybeDelete asks for the answers, fetches events, passes them to ProcessEvent
 * of the client or server side and runs the hooks. Outgoing game events gather in a batch, which
 * is closed when full, flushed or polled, and is sent without the lock held. Script work is queued
 * through the game state, and its errors come back to the poll through DeferError. m_mutex guards
 * the open callback, the disconnect reason and the deferred errors, while m_game_events_mutex
 * guards the batches.
 */
#include "game/backend/connection/Connection.h"

#include <functional>
#include <mutex>
#include <stdexcept>

#include "engine/Engine.h"
#include "game/backend/Game.h"
#include "game/backend/ManagerMethods.h"
#include "game/backend/State.h"
#include "game/backend/connection/Client.h"
#include "game/backend/connection/Server.h"
#include "game/backend/event/Event.h"
#include "game/backend/settings/LocalSettings.h"
#include "network/Network.h"
#include "osk/Bindings.h"
#include "osk/Exception.h"
#include "osk/callable/Native.h"
#include "osk/value/Callable.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "platform/Time.h"

namespace game {
namespace backend {
namespace connection {

const std::string Connection::WRAP_CLASS = "Connection";

namespace {

// Indexed by the state's number, so the order must match the enum: 2 gives "initializing", and 4,
// past GS_RUNNING, gives "unknown".
const std::string GAME_STATE_NAMES[] = { "none", "lobby", "initializing", "running" };
const std::string UNKNOWN_GAME_STATE = "unknown";

// Needed only when the constructor is given no network; it throws rather than leave m_network
// null.
network::Network* EngineNetwork() {
	if (!g_engine || !g_engine->GetNetwork()) {
		throw std::runtime_error("connection needs the engine's network module");
	}
	return g_engine->GetNetwork();
}

// Script work that nothing waits for: a handler's error is shown to the
// player, it must not end the program.
void RunReported(const std::function<void()>& f) {
	Game* game = g_engine ? g_engine->GetGame() : nullptr;
	if (game) {
		game->RunReported(f);
	}
	else {
		f();
	}
}

// Script objects can outlive the connection. They hold this shared cell, which the destructor sets
// to null, so a late call becomes a script error instead of using a dead pointer.
Connection* Live(const std::shared_ptr<Connection*>& self, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep) {
	if (!*self) {
		throw osk::Exception(osk::EC_GAME, "Connection no longer exists", ctx, si, ep);
	}
	return *self;
}

// The cast relies on ExpectArgType having checked the type. The reference points into the
// argument, so a caller that needs the text longer has to copy it.
const std::string& StringArg(const std::vector<osk::Value*>& args, size_t index, osk::context::Context* ctx,
	const osk::si_t& si, osk::ExecutionPointer& ep) {
	return static_cast<osk::value::String*>(osk::ExpectArgType(args, index, osk::Value::T_STRING, ctx, si, ep))
		->Text();
}

}  // namespace

const std::string& Connection::GetGameStateName(uint8_t game_state) {
	return game_state <= GS_RUNNING ? GAME_STATE_NAMES[game_state] : UNKNOWN_GAME_STATE;
}

Connection::Connection(
	gc::Space* space, uint32_t network_role, settings::LocalSettings* settings, network::Network* network)
	: osk::GCWrappable(space)
	, m_network(network ? network : EngineNetwork())
	, m_settings(settings)
	, m_network_role(network_role)
	, m_self(std::make_shared<Connection*>(this)) {}

Connection::~Connection() {
	*m_self = nullptr;
	// The sides are gone by now: refusals their tasks left have nobody to
	// handle them, and the polls below must not try.
	{
		std::lock_guard guard(m_mutex);
		m_deferred_errors.clear();
		m_has_deferred_errors = false;
	}
	if (m_disconnect_request_id.load()) {
		// The game state has unlinked us by now: these polls only let the
		// disconnect complete; events they fetch go to a side with no state,
		// which drops them.
		for (int i = 0; i < 25 && m_disconnect_request_id.load(); i++) {
			// The wait is bounded: at most 25 polls with a pause of 40 ms after each, about one
			// second in all.
			IterateAndMaybeDelete(false);
			if (m_disconnect_request_id.load()) {
				platform::SleepNs(40000000);
			}
		}
		if (m_disconnect_request_id.load()) {
			Log("WARNING: connection destroyed while still disconnecting!");
		}
	}
	if (m_events_request_id.load()) {
		m_network->MT_Cancel(m_events_request_id.load());
		m_events_request_id = 0;
	}
	DropGameEvents();
}

// Releases the callback as well as forgetting it, since open() persisted it against collection.
// m_mutex must not be held by the caller.
void Connection::ClearOpenCallback() {
	std::lock_guard guard(m_mutex);
	if (m_open_callback) {
		Unpersist(m_open_callback);
		m_open_callback = nullptr;
	}
}

void Connection::GetReachableObjects(gc::Reachable& reachable) {
	// The game thread persists and releases the open callback while the
	// scripts' thread may be marking.
	std::lock_guard guard(m_mutex);
	osk::GCWrappable::GetReachableObjects(reachable);
}

void Connection::ResetHandlers() {
	ClearOpenCallback();
	m_on_connect = nullptr;
	m_on_disconnect = nullptr;
	m_on_error = nullptr;
	m_on_global_settings_update = nullptr;
	m_on_slot_update = nullptr;
	m_on_flags_update = nullptr;
	m_on_message = nullptr;
	m_on_game_event_validate = nullptr;
	m_on_game_event_apply = nullptr;
	m_on_game_event_rollback = nullptr;
	// A pending events request stays: the module may have taken packets off
	// the wire for it already, and those are for the new hooks.
}

void Connection::Connect() {
	Log("Connecting...");
	m_game_state = GS_NONE;
	m_connect_request_id = m_network->MT_Connect(
		static_cast<network::connection_mode_t>(m_network_role), m_settings ? m_settings->remote_address : "");
}

// Starts the disconnect; a later poll completes it. The first non-empty reason is kept, even if it
// comes while a disconnect is already pending, and a second request is never sent while one is.
void Connection::Disconnect(const std::string& reason) {
	{
		std::lock_guard guard(m_mutex);
		if (!reason.empty() && m_disconnect_reason.empty()) {
			m_disconnect_reason = reason;
		}
	}
	if (m_disconnect_request_id.load()) {
		return;
	}
	Log(reason.empty() ? "Disconnecting" : "Disconnecting (reason: " + reason + ")");
	m_disconnect_request_id = m_network->MT_Disconnect();
}

// Lets a script task report a failure without acting on the connection itself: the poll picks it
// up and passes it to the side's handler.
void Connection::DeferError(uint32_t cid, const std::string& text) {
	std::lock_guard guard(m_mutex);
	m_deferred_errors.emplace_back(cid, text);
	m_has_deferred_errors = true;
}

void Connection::HandleDeferredErrors() {
	if (!m_has_deferred_errors.load()) {
		return;
	}
	std::vector<std::pair<uint32_t, std::string>> errors;
	{
		std::lock_guard guard(m_mutex);
		// Swapped out so that the handlers run without the lock: the client's ends in Disconnect,
		// which takes m_mutex itself.
		errors.swap(m_deferred_errors);
		m_has_deferred_errors = false;
	}
	if (!m_backend_state) {
		// Unlinked: the connection is finishing and serves nobody.
		return;
	}
	for (const auto& it : errors) {
		HandleDeferredError(it.first, it.second);
	}
}

// One poll: first the connect request, or events once connected, then a pending disconnect. True
// means that the connection is finished, because opening failed, the disconnect completed or
// m_on_error said so after a failed events request.
bool Connection::IterateAndMaybeDelete(bool flush) {
	// Recorded at each poll so that SendGameEvent and FlushGameEvents can tell whether they may
	// send at once.
	m_polling_thread = std::this_thread::get_id();
	if (m_connect_request_id.load()) {
		const auto response = m_network->MT_GetResponse(m_connect_request_id.load());
		if (response.result != network::R_NONE) {
			m_connect_request_id = 0;
			switch (response.result) {
				case network::R_SUCCESS: {
					Log("Connection open");
					m_is_connected = true;
					if (m_on_connect) {
						m_on_connect();
					}
					WTrigger("connect", nullptr);
					break;
				}
				case network::R_ERROR: {
					m_opening = false;
					ClearOpenCallback();
					Log("Connection error: " + response.message);
					// A hook that returns true has dealt with the error; otherwise scripts get an
					// "error" event.
					if (!m_on_error || !m_on_error(response.message)) {
						const std::string message = response.message;
						WTrigger("error", [message](gc::Space* space, osk::context::Context*, const osk::si_t&,
											  osk::ExecutionPointer&, std::map<std::string, osk::Value*>& args) {
							args.emplace("message", new osk::value::String(space, message));
						});
					}
					return true;
				}
				case network::R_CANCELED: {
					m_opening = false;
					ClearOpenCallback();
					Log("Connection canceled");
					break;
				}
				default:
					throw std::runtime_error("unknown network result " + std::to_string(response.result));
			}
		}
	}
	else if (m_is_connected.load()) {
		HandleDeferredErrors();
		// At most one events request is open at a time. After an answer the id is 0, and the next
		// poll asks again.
		if (m_events_request_id.load()) {
			auto response = m_network->MT_GetResponse(m_events_request_id.load());
			if (response.result != network::R_NONE) {
				m_events_request_id = 0;
				if (response.result == network::R_ERROR) {
					Log("received error event");
					return m_on_error ? m_on_error(response.message) : false;
				}
				if (response.result == network::R_SUCCESS) {
					for (const auto& event : response.events) {
						// Disconnects pass even for an ignored cid, so the side still learns that
						// the client has gone.
						if (event.type != network::Event::ET_CLIENT_DISCONNECT && m_ignored_cids.count(event.cid)) {
							Log("Ignored event from cid " + std::to_string(event.cid));
							continue;
						}
						ProcessEvent(event);
						// Checked after each event, so that a refusal takes effect before the next
						// event of the same answer is processed.
						HandleDeferredErrors();
					}
					// An ignored cid stays so up to the end of the next answer that holds events;
					// an empty answer does not use it up.
					if (!response.events.empty()) {
						m_ignored_cids.clear();
					}
				}
			}
		}
		else {
			m_events_request_id = m_network->MT_GetEvents();
		}
		OnPoll();
		{
			// The lock covers only the closing, because SendClosedBatches takes the same mutex
			// itself.
			std::lock_guard guard(m_game_events_mutex);
			CloseBatch();
		}
		SendClosedBatches(flush);
	}

	if (!m_disconnect_request_id.load()) {
		return false;
	}
	const auto response = m_network->MT_GetResponse(m_disconnect_request_id.load());
	if (response.result == network::R_NONE) {
		return false;
	}
	m_disconnect_request_id = 0;
	m_game_state = GS_NONE;
	Log("Connection closed");
	if (m_events_request_id.load()) {
		m_network->MT_Cancel(m_events_request_id.load());
		m_events_request_id = 0;
	}
	DropGameEvents();
	std::string reason;
	{
		std::lock_guard guard(m_mutex);
		reason = m_disconnect_reason;
	}
	// Scripts and the hook hear of a disconnect only if the connection had been open; an attempt
	// that was given up ends without it.
	if (m_is_connected.load()) {
		if (m_backend_state) {
			WTrigger("disconnect", [reason](gc::Space* space, osk::context::Context*, const osk::si_t&,
									   osk::ExecutionPointer&, std::map<std::string, osk::Value*>& args) {
				args.emplace("reason", new osk::value::String(space, reason));
			});
		}
		if (m_on_disconnect) {
			m_on_disconnect();
		}
	}
	m_is_connected = false;
	m_opening = false;
	if (!reason.empty() && m_on_error) {
		m_on_error(reason);
		std::lock_guard guard(m_mutex);
		m_disconnect_reason.clear();
	}
	return true;
}

// Also what runs while ~Connection polls: the derived part is gone by then, so fetched events are
// dropped here.
void Connection::ProcessEvent(const network::Event&) {}

// The event is serialized at once and its pointer is not kept, so later changes to it do not reach
// the batch.
void Connection::SendGameEvent(event::Event* event) {
	game_event_t entry;
	entry.caller_slot = event->GetCaller();
	entry.event_name = event->GetEventName();
	entry.serialized_event = event->Serialize().ToString();
	bool send = false;
	{
		std::lock_guard guard(m_game_events_mutex);
		// The full batch is closed before the new event is added. With a limit of 100, the 101st
		// event closes a batch of 100 and becomes the first of the next.
		if (m_game_events.size() >= m_max_game_events) {
			CloseBatch();
			send = OnPollingThread();
		}
		m_game_events.push_back(std::move(entry));
	}
	if (send) {
		SendClosedBatches(true);
	}
}

// Closes what has gathered and records the last number as flushed. With nothing gathered no number
// is used up, and the mark moves to the last batch closed earlier.
void Connection::FlushGameEvents() {
	{
		std::lock_guard guard(m_game_events_mutex);
		CloseBatch();
		m_flushed_batch = m_last_batch;
	}
	if (OnPollingThread()) {
		SendClosedBatches(true);
	}
}

uint64_t Connection::FlushedBatch() const {
	std::lock_guard guard(m_game_events_mutex);
	return m_flushed_batch;
}

uint64_t Connection::LastBatch() const {
	std::lock_guard guard(m_game_events_mutex);
	return m_last_batch;
}

// A default id means that no poll has run yet, and then any thread may send.
bool Connection::OnPollingThread() const {
	const std::thread::id polling = m_polling_thread.load();
	return polling == std::thread::id() || polling == std::this_thread::get_id();
}

// The caller must hold m_game_events_mutex. Numbers rise by one for each batch that has events,
// and the swap leaves m_game_events empty for the next.
void Connection::CloseBatch() {
	if (m_game_events.empty()) {
		return;
	}
	closed_batch_t batch;
	batch.number = ++m_last_batch;
	batch.events.swap(m_game_events);
	m_closed_batches.push_back(std::move(batch));
}

void Connection::SendClosedBatches(bool flush) {
	// A hook run by a send may batch and close more: the loop that is
	// sending already takes those next, so the order holds.
	if (m_sending_batches) {
		return;
	}
	m_sending_batches = true;
	try {
		for (;;) {
			std::vector<closed_batch_t> batches;
			{
				std::lock_guard guard(m_game_events_mutex);
				// Taken out under the lock and sent without it, since a hook run by a send may add
				// events and needs the same mutex.
				batches.swap(m_closed_batches);
			}
			if (batches.empty()) {
				break;
			}
			for (const auto& batch : batches) {
				if (flush) {
					m_sending_batch = batch.number;
					SendGameEvents(batch.events);
				}
			}
		}
	}
	catch (...) {
		// Left set, the flag would make every later call return at the check above, and nothing
		// would be sent again.
		m_sending_batches = false;
		throw;
	}
	m_sending_batches = false;
}

// The batch counters are left alone, so numbers already given out are not used again.
void Connection::DropGameEvents() {
	std::lock_guard guard(m_game_events_mutex);
	m_game_events.clear();
	m_closed_batches.clear();
}

// Queues a script event. The arguments are built inside the task, so f_args must capture by value
// what it needs. Without a game state neither the event nor on_done runs.
void Connection::WTrigger(const std::string& event, const f_args_t& f_args, const std::function<void()>& on_done) {
	if (!m_backend_state) {
		return;
	}
	m_backend_state->WithOSK(
		this,
		[this, event, f_args](
			gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			RunReported([&]() { Trigger(space, ctx, si, ep, event, f_args); });
		},
		on_done);
}

void Connection::OnOpen() {
	osk::Value* callback;
	{
		std::lock_guard guard(m_mutex);
		callback = m_open_callback;
	}
	// Checked before the callback is forgotten, so without a game state it stays stored for a
	// later call.
	if (!callback || !m_backend_state) {
		return;
	}
	{
		// Forgotten now, so it runs once; still persisted, so a collection
		// before the queued call cannot take it.
		std::lock_guard guard(m_mutex);
		// The lock was released in between, and an open() may have stored another callback, which
		// must not be lost.
		if (m_open_callback == callback) {
			m_open_callback = nullptr;
		}
	}
	m_backend_state->WithOSK(this, [this, callback](gc::Space* space, osk::context::Context* ctx,
									   const osk::si_t& si, osk::ExecutionPointer& ep) {
		// Releases the callback when the task ends, even if running it throws.
		struct Release {
			Connection* connection;
			osk::Value* callback;
			~Release() {
				std::lock_guard guard(connection->m_mutex);
				// An open() since then may have stored the same callable again.
				if (connection->m_open_callback != callback) {
					connection->Unpersist(callback);
				}
			}
		} release{ this, callback };
		RunReported([&]() { static_cast<osk::value::Callable*>(callback)->Run(space, ctx, si, ep, {}); });
	});
}

// The role given to the constructor decides which side this object is: 1 for the server, 2 for the
// client.
void Connection::IfServer(const std::function<void(Server*)>& f) {
	if (m_network_role == 1) {
		f(AsServer());
	}
}

void Connection::IfClient(const std::function<void(Client*)>& f) {
	if (m_network_role == 2) {
		f(static_cast<Client*>(this));
	}
}

// The cast is unchecked, so the role must be 1, as IfServer makes sure before it calls this.
Server* Connection::AsServer() {
	return static_cast<Server*>(this);
}

// The native functions capture the shared cell, not this, and go through Live on each call,
// because scripts may keep them after the connection is deleted.
osk::Value* Connection::Wrap(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	const std::shared_ptr<Connection*> self = m_self;
	typedef osk::callable::Native::executor_t executor_t;
	const auto native = [space, ctx](executor_t executor) {
		return new osk::callable::Native(space, ctx, std::move(executor));
	};
	osk::value::Object::properties_t members;
	methods::AddEventMethods(
		space, ctx,
		[self](osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) -> osk::Wrappable* {
			return Live(self, ctx, si, ep);
		},
		members);
	members.emplace("open",
		native([self](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>& args) -> osk::Value* {
			osk::ExpectArgsRange(args, 0, 1, ctx, si, ep);
			osk::Value* callback = nullptr;
			if (args.size() == 1) {
				callback = osk::ExpectArgType(args, 0, osk::Value::T_CALLABLE, ctx, si, ep);
			}
			Connection* connection = Live(self, ctx, si, ep);
			if (callback) {
				std::lock_guard guard(connection->m_mutex);
				osk::Value* old = connection->m_open_callback;
				connection->m_open_callback = callback;
				connection->Persist(callback);
				if (old && old != callback) {
					connection->Unpersist(old);
				}
			}
			if (connection->m_is_connected.load()) {
				throw osk::Exception(osk::EC_GAME, "Connection already active", ctx, si, ep);
			}
			// Only the first open() starts connecting. A second one while that is pending just
			// replaces the callback.
			if (!connection->m_opening.exchange(true)) {
				connection->Connect();
			}
			return new osk::value::Undefined(space);
		}));
	members.emplace("close",
		native([self](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>& args) -> osk::Value* {
			osk::ExpectArgsRange(args, 0, 1, ctx, si, ep);
			std::string reason;
			if (args.size() == 1) {
				reason = StringArg(args, 0, ctx, si, ep);
			}
			Connection* connection = Live(self, ctx, si, ep);
			// While a disconnect is pending, another close() changes nothing, and its reason is
			// dropped. Otherwise the open callback goes first, so it cannot be started after
			// closing.
			if (!connection->m_disconnect_request_id.load()) {
				connection->ClearOpenCallback();
				connection->Disconnect(reason);
			}
			return new osk::value::Undefined(space);
		}));
	return new osk::value::Object(space, ctx, si, ep, std::move(members), WRAP_CLASS, this);
}

}  // namespace connection
}  // namespace backend
}  // namespace game
