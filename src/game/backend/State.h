#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "common/Mutex.h"
#include "game/backend/settings/Settings.h"
#include "osk/GCWrappable.h"

// The application object, which made the state.
class TORVIN;

namespace game {
namespace backend {

class Game;
class Player;

namespace connection {
class Connection;
}
namespace faction {
class FactionManager;
}
namespace slot {
class Slots;
}

// The game setup that outlives one game: settings, seats, the known players,
// the client-id map and the factions, with links to the connection and the
// running game module. It is the door to the script world: game code runs
// script work through WithOSK and fires named script events of its native
// objects through TriggerObject, in the application's space and global
// context. It also answers whether this instance is the master.
//
// The application calls it in script work on the main thread, the game module
// and the connection on the game thread. The seats, players and factions are
// read and changed only in script work and in exclusive work of the space
// (Iterate polls the connection as such), so the two threads never touch them
// at once; the collector's marking of the links and players is kept apart
// from their changes by m_links_mutex as well.
class State : public osk::GCWrappable {
	TORVIN_CLASS(gc::Object, "State")

public:
	typedef std::function<void(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep)>
		osk_f_t;
	typedef std::unordered_set<Player*> players_t;
	typedef std::unordered_map<uint32_t, size_t> cid_slots_t;

	// Space and context are the application's; the state owns neither.
	State(gc::Space* space, osk::context::Context* ctx, TORVIN* application);
	// The same, with the local account of the given prefix directory (ending
	// with a separator) rather than the configured one.
	State(gc::Space* space, osk::context::Context* ctx, TORVIN* application, const std::string& prefix);
	State(const State&) = delete;
	State& operator=(const State&) = delete;
	~State() override;

	// Ends a multiplayer game and forgets every player and seat.
	void Reset();

	void SetGame(Game* game);
	void UnsetGame();
	Game* GetGame() const { return m_game; }

	// Links both ways; a connection linked before is not unlinked.
	void SetConnection(connection::Connection* connection);
	connection::Connection* GetConnection() const { return m_connection.load(); }
	// Unlinks a connection that is already lost, without closing it.
	void DetachConnection();

	// Single player and host are master; a client is slave; a connection
	// without a role yet is neither.
	bool IsMaster() const;
	bool IsSlave() const;

	// Keeps the connection running and drops it, with every player and seat,
	// once it has finished; as exclusive work of the space.
	void Iterate();
	// The same, unless script work holds the space: then nothing this time.
	// For long work that must not wait for the space.
	void IterateIfFree();

	// The state owns the players it is given.
	void AddPlayer(Player* player);
	// The player is not deleted.
	void RemovePlayer(Player* player);

	void AddCIDSlot(uint32_t cid, size_t slot_index);
	void RemoveCIDSlot(uint32_t cid);
	const cid_slots_t& GetCIDSlots() const { return cid_slots; }

	faction::FactionManager* GetFM() const { return fm; }
	gc::Space* GetGCSpace() const { return m_space; }
	osk::context::Context* GetContext() const { return m_ctx; }
	TORVIN* GetApplication() const { return m_application; }

	// Runs f in the application's space and global context, with an empty
	// source position and stack: at once on the thread that owns the space
	// (then on_done), queued until its next step elsewhere, root kept
	// reachable meanwhile. Errors of f pass on uncaught.
	void WithOSK(gc::Object* root, const osk_f_t& f, const std::function<void()>& on_done = {},
		bool unused_flag = false);
	// Fires the object's script event at once, on the calling thread, in the
	// application's space and context, and returns the handlers' result.
	osk::Value* TriggerObject(
		osk::Wrappable* object, const std::string& event_name, const osk::Wrappable::f_args_t& f_args);

	// The global settings, then the factions, each as a string item.
	types::Buffer SerializeSettingsAndFactions() const;
	// Buffer errors pass on; what was read before them stays applied.
	void UnserializeSettingsAndFactions(types::Buffer* buffer);

	// An object of class "State" holding the faction manager's object as
	// "fm".
	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;

	void GetReachableObjects(gc::Reachable& reachable) override;

	settings::Settings settings;
	slot::Slots* const slots;
	// Changed only through AddPlayer, RemovePlayer, Reset and Iterate, in
	// script work or exclusive work of the space.
	players_t players;

private:
	// Deletes the players, clears the seats and the client-id map.
	void ForgetPlayersAndSlots();
	// One poll of the connection, in exclusive work.
	void Poll();
	// Takes the connection's back link and this state's link away.
	void UnlinkConnection();

	gc::Space* const m_space;
	osk::context::Context* const m_ctx;
	// Changed by script work (SetConnection, Reset) and by the poll, which
	// runs as exclusive work of the space; atomic for other threads' reads.
	std::atomic<connection::Connection*> m_connection{ nullptr };
	TORVIN* const m_application;
	faction::FactionManager* const fm;
	Game* m_game = nullptr;
	cid_slots_t cid_slots;

	// Guards m_game, m_connection and players against the collector's
	// marking on its own thread.
	mutable common::Mutex m_links_mutex;
};

}  // namespace backend
}  // namespace game
