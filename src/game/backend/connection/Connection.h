#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/Mutex.h"
#include "osk/GCWrappable.h"

namespace network {
class Network;
class Event;
}  // namespace network
namespace osk {
class Value;
}

namespace game {
namespace backend {

class Player;
class State;

namespace event {
class Event;
}
namespace settings {
class LocalSettings;
}
namespace slot {
class Slot;
}

namespace connection {

class Server;
class Client;

// The game's end of the network, shared by the host's side (Server) and a
// joining player's side (Client). It asks the network module to listen or to
// connect, polls its answers and received events by request id (never
// waiting), hands every received event to its side, keeps the game state of
// the host as this side knows it, batches the game events to send and offers
// the script object ("Connection") through which lobby scripts open and close
// it and listen to its events.
//
// Everything runs on the game thread but the script methods, which run on the
// scripts' thread: the fields both touch are atomics or kept under m_mutex,
// which is never held while calling out.
class Connection : public osk::GCWrappable {
	TORVIN_CLASS(gc::Object, "Connection")

public:
	enum game_state_t : uint8_t {
		GS_NONE = 0,
		GS_LOBBY = 1,
		GS_INITIALIZING = 2,
		GS_RUNNING = 3,
	};
	// The script name of a game state; "unknown" for a number outside 0 to 3.
	static const std::string& GetGameStateName(uint8_t game_state);

	struct game_event_t {
		uint64_t caller_slot = 0;
		std::string event_name;
		std::string serialized_event;
	};

	typedef std::function<void(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep, std::map<std::string, osk::Value*>& args)>
		f_args_t;

	static const std::string WRAP_CLASS;

	// The network module is the engine's unless one is given (tests run a
	// host and a client in one process, each on a module of its own).
	Connection(gc::Space* space, uint32_t network_role, settings::LocalSettings* settings,
		network::Network* network = nullptr);
	// Lets a pending disconnect complete (about one second at most).
	~Connection() override;

	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;
	void GetReachableObjects(gc::Reachable& reachable) override;

	// Empties every hook the game installed, forgets the open callback and
	// the pending events request.
	virtual void ResetHandlers();
	virtual void UpdateSlot(size_t slot_num, const slot::Slot* slot, bool only_flags) = 0;
	virtual void Message(const std::string& message) = 0;

	// Called by the game state only; null unlinks.
	void SetState(backend::State* state) { m_backend_state = state; }
	backend::State* GetState() const { return m_backend_state; }

	// One polling step; true once the connection has finished and must be
	// unlinked. flush false drops the batched game events.
	bool IterateAndMaybeDelete(bool flush);

	// Keeps the first non-empty reason since the last close; does nothing
	// more while a disconnect is pending.
	void Disconnect(const std::string& reason);

	// Safe from any thread. Events batched on another thread than the
	// polling one are sent by the next poll, in the order they were batched:
	// the relay reads the seats, which script work on another thread may be
	// changing meanwhile, while the poll runs as exclusive work of the space.
	void SendGameEvent(event::Event* event);
	// Closes the batch now (sending it at once on the polling thread). The
	// host does so in the script context right before it builds a world
	// snapshot, so that what is batched afterwards is exactly what the
	// snapshot does not hold.
	void FlushGameEvents();

	// Triggers a script event of the connection in the game state's script
	// context; nothing happens while no game state is linked.
	void WTrigger(const std::string& event, const f_args_t& f_args, const std::function<void()>& on_done = {});

	// Runs the script's open() callback once, then forgets it.
	void OnOpen();

	void IgnoreCid(uint32_t cid) { m_ignored_cids.insert(cid); }

	bool IsConnected() const { return m_is_connected.load() && m_network_role != 0; }
	bool IsServer() const { return m_network_role == 1; }
	bool IsClient() const { return m_network_role == 2; }
	void IfServer(const std::function<void(Server*)>& f);
	void IfClient(const std::function<void(Client*)>& f);
	// Unchecked: only for callers that know this is the host's side.
	Server* AsServer();

	size_t GetSlotNum() const { return m_slot_num; }
	Player* GetPlayer() const { return m_player; }
	game_state_t GetGameState() const { return m_game_state.load(); }

	std::function<void()> m_on_connect;
	std::function<void()> m_on_disconnect;
	std::function<bool(const std::string&)> m_on_error;
	std::function<void()> m_on_global_settings_update;
	std::function<void(size_t slot_num, slot::Slot* slot)> m_on_slot_update;
	std::function<void(size_t slot_num, slot::Slot* slot, uint8_t old_flags, uint8_t new_flags)> m_on_flags_update;
	std::function<void(const std::string&)> m_on_message;
	// Installed by the game module; the connection never calls them.
	std::function<void()> m_on_game_event_validate;
	std::function<void()> m_on_game_event_apply;
	std::function<void()> m_on_game_event_rollback;

	const int32_t m_chunk_size = 16384;

protected:
	virtual void ProcessEvent(const network::Event& event);
	// Once per poll of an open connection, after the received events.
	virtual void OnPoll() {}
	virtual void SendGameEvents(const std::vector<game_event_t>& game_events) = 0;
	// The number of the batch SendGameEvents is sending. Batches are counted
	// from 1 in the order they were closed.
	uint64_t SendingBatch() const { return m_sending_batch; }
	// The number of the last batch closed by the last FlushGameEvents: every
	// event batched before that flush is in a batch up to this one.
	uint64_t FlushedBatch() const;
	// The last batch closed so far; 0 before the first.
	uint64_t LastBatch() const;
	// The thread that polls, or any thread before the first poll.
	bool OnPollingThread() const;
	// A refusal found by a task that ran outside ProcessEvent (on the scripts'
	// thread, say): handled by the side on the game thread at the next poll.
	virtual void HandleDeferredError(uint32_t cid, const std::string& text) = 0;

	// Hands a refusal to the game thread; safe from any thread.
	void DeferError(uint32_t cid, const std::string& text);

	network::Network* const m_network;
	settings::LocalSettings* const m_settings;
	backend::State* m_backend_state = nullptr;
	std::atomic<game_state_t> m_game_state{ GS_NONE };
	size_t m_slot_num = 0;
	Player* m_player = nullptr;
	const uint32_t m_network_role;

private:
	void Connect();
	void ClearOpenCallback();
	void HandleDeferredErrors();
	// With m_game_events_mutex held: the open batch, when it holds events,
	// becomes the next closed one.
	void CloseBatch();
	// On the polling thread: sends (or, flush false, drops) the closed
	// batches in order, until none is left.
	void SendClosedBatches(bool flush);
	void DropGameEvents();

	std::atomic<bool> m_is_connected{ false };
	// From the connect request until the connection is idle again, so that
	// "open" on the scripts' thread asks once while the poll answers it.
	std::atomic<bool> m_opening{ false };
	std::atomic<uint64_t> m_connect_request_id{ 0 };
	std::atomic<uint64_t> m_events_request_id{ 0 };
	std::atomic<uint64_t> m_disconnect_request_id{ 0 };
	const uint64_t m_max_game_events = 256;
	struct closed_batch_t {
		uint64_t number = 0;
		std::vector<game_event_t> events;
	};
	// Guards the open batch, the closed ones waiting for the polling thread
	// and their numbers: the game module batches on the scripts' thread.
	// Never held while sending.
	mutable common::Mutex m_game_events_mutex;
	std::vector<game_event_t> m_game_events;
	std::vector<closed_batch_t> m_closed_batches;
	uint64_t m_last_batch = 0;
	uint64_t m_flushed_batch = 0;
	// Polling thread only.
	uint64_t m_sending_batch = 0;
	bool m_sending_batches = false;
	std::atomic<std::thread::id> m_polling_thread{};
	std::unordered_set<uint32_t> m_ignored_cids;

	// Guards the open callback, the disconnect reason and the deferred
	// errors, which the scripts' thread and the game thread share.
	mutable common::Mutex m_mutex;
	std::string m_disconnect_reason;
	osk::Value* m_open_callback = nullptr;
	std::vector<std::pair<uint32_t, std::string>> m_deferred_errors;
	std::atomic<bool> m_has_deferred_errors{ false };

	// The script object's methods reach the connection through this, which
	// the destructor empties, so a method kept by a script after the
	// connection is gone fails cleanly.
	std::shared_ptr<Connection*> m_self;
};

}  // namespace connection
}  // namespace backend
}  // namespace game
