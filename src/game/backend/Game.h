#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/MTModule.h"
#include "common/Mutex.h"
#include "game/FrontendRequest.h"
#include "game/backend/CatchUpParts.h"
#include "game/backend/Types.h"
#include "game/backend/turn/Turn.h"
#include "game/backend/turn/Types.h"
#include "osk/GCWrappable.h"
#include "types/Vec3.h"

namespace gc {
class Space;
}
namespace osk {
class Exception;
class ExecutionPointer;
class Value;
struct si_t;
namespace context {
class Context;
}
}  // namespace osk

namespace game {

class BackendRequest;

namespace backend {

class State;
class Player;
class Random;
namespace slot {
class Slot;
}
namespace faction {
class Faction;
}
namespace map {
class Map;
namespace tile {
class Tile;
class TileManager;
}  // namespace tile
}  // namespace map
namespace resource {
class ResourceManager;
}
namespace unit {
class UnitManager;
}
namespace base {
class BaseManager;
}
namespace animation {
class AnimationManager;
}
namespace event {
class Event;
class EventHandler;
}  // namespace event
namespace connection {
class Client;
class Connection;
}  // namespace connection

// The backend game module, run on the GAME thread. The main thread drives it
// only through numbered requests (MT_*) and reads its changes as queued
// frontend requests. For the length of one game it owns the map and the turn
// counter and links the five managers; it owns the random generator, which
// each Start seeds, and from Start to Stop the frontend-request queue. The
// game setup that outlives a game lives in the linked State.
//
// Game rules run as events: scripts register one handler per event name, and
// every change of game state happens in an apply or rollback step, while the
// write counter is raised (CheckRW refuses everything else).
class Game : public common::MTModule<MT_Request, MT_Response>, public osk::GCWrappable {
	TORVIN_CLASS(common::Module, "Game")

public:
	// The module's own naming and log (the gc::Object part has another).
	void Log(const std::string& text) const { static_cast<const common::Module*>(this)->Log(text); }
	uint64_t GetObjectId() const { return static_cast<const common::Module*>(this)->GetObjectId(); }

	enum state_t : uint32_t {
		GS_NONE = 0,
		GS_INITIALIZING = 1,
		GS_INITIALIZED = 2,
		GS_STARTING = 3,
		GS_RUNNING = 4,
	};

	// A slave's own event sent to the master and not answered yet.
	struct unconfirmed_event_t {
		event::Event* event;
		osk::Value* applied;  // null while it waits for the master's resolution
	};
	// An answer of the master to one of the slave's own events.
	struct event_response_t {
		std::string event_id;
		bool result;
		osk::Value* resolved;  // may be null
	};

	// The script arguments every script work item gets.
	typedef std::function<void(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep)>
		script_work_t;

	Game();
	~Game() override;

	void Start() override;
	void Stop() override;
	void Iterate() override;

	// Request creators, called on the main thread; each returns the id to poll.
	mt_id_t MT_Ping();
	mt_id_t MT_Init();
	mt_id_t MT_GetMapData();
	// Raises the cancel flag at once, before the request is queued.
	mt_id_t MT_Reset();
	mt_id_t MT_SaveMap(const std::string& path);
	mt_id_t MT_GetFrontendRequests();
	mt_id_t MT_SendBackendRequests(const std::vector<BackendRequest>& requests);

	Random* GetRandom() const { return m_random; }
	// The map scripts see. It changes only in script work or in exclusive
	// work of the script space (see RunExclusive): the game thread makes and
	// initialises a new map aside and puts it here once it is ready.
	map::Map* GetMap() const { return m_map.load(); }
	// Runs read, which reads the tables the record points into, while their
	// map can be neither replaced nor deleted; false, without running it,
	// once that map has gone. From any thread, holding no lock of the
	// script space: read must run no script and wait for no other thread.
	bool ReadMapTables(const map_data_t& data, const std::function<void()>& read) const;
	// Test fixtures give the game a map and a game state directly; the game's
	// own flow sets both through initialisation and reset.
	void SetMapForTest(map::Map* map) { m_map.store(map); }
	void SetGameStateForTest(state_t state) { m_game_state.store(state); }
	backend::State* GetState() const { return m_state.load(); }
	// Links the state, also from script work.
	void SetState(backend::State* state) { m_state.store(state); }
	// Unlinks the state once a stop that is deleting the game under the
	// state's space has finished, so the space is not destroyed meanwhile,
	// and while no script and no game step uses the state. Never from inside
	// an accumulation: a stop waits for the space.
	void UnlinkState();
	// The connection's own player when there is a connection, else the player
	// of slot 0; null without a linked state.
	Player* GetPlayer() const;
	size_t GetSlotNum() const { return m_slot_num.load(); }
	void SetSlotNum(size_t slot_num) { m_slot_num.store(slot_num); }
	// The own slot while a game runs and a player holds it. Looked up anew at
	// each call: the state deletes its slots and players when it is reset or
	// its connection ends.
	slot::Slot* GetSlot() const;
	// Null when no faction has the id, or no state is linked.
	faction::Faction* GetFaction(const std::string& faction_id) const;
	// Null until the script context has made them for a game, and after its
	// reset.
	map::tile::TileManager* GetTM() const { return m_tm.load(); }
	resource::ResourceManager* GetRM() const { return m_rm.load(); }
	unit::UnitManager* GetUM() const { return m_um.load(); }
	base::BaseManager* GetBM() const { return m_bm.load(); }
	animation::AnimationManager* GetAM() const { return m_am.load(); }
	// Test fixtures link managers they made themselves.
	void SetTM(map::tile::TileManager* tm) { m_tm.store(tm); }
	void SetRM(resource::ResourceManager* rm) { m_rm.store(rm); }
	void SetUM(unit::UnitManager* um) { m_um.store(um); }
	void SetBM(base::BaseManager* bm) { m_bm.store(bm); }
	void SetAM(animation::AnimationManager* am) { m_am.store(am); }
	// The linked state's space, in which the managers live; null without one.
	gc::Space* GetGCSpace() const;
	// The tile centre: the water layer for a water tile, else the land layer;
	// y negated.
	types::Vec3 GetTileRenderCoords(const map::tile::Tile* tile) const;

	state_t GetGameState() const { return m_game_state.load(); }
	bool IsStarted() const { return m_game_state.load() != GS_NONE; }
	bool IsInitialized() const { return m_game_state.load() > GS_INITIALIZING; }
	bool IsRunning() const { return m_game_state.load() == GS_RUNNING; }
	// Asked of the linked state each time; without one, neither.
	bool IsMaster() const;
	bool IsSlave() const;
	// A copy: the connection's hooks may set it from the thread that
	// destroys the connection.
	std::string GetInitializationError() const;

	// Own slot index, "_", then the next number of this game (the first is 1).
	std::string NewEventId();

	// Appends a copy; the caller keeps its own request. Safe from any thread.
	void AddFrontendRequest(const FrontendRequest& request);
	// Each reports "Script error: " + the error's text; the script form also
	// carries the stack trace. While a game is set up the report is one
	// FR_ERROR for its view; otherwise (the main menu, the lobby, a start
	// that is failing) no view will fetch it: it is logged at once and kept
	// for the application's error popup (TakeErrorsForPopup).
	void ReportError(const std::runtime_error& error);
	void ReportError(const osk::Exception& error);
	// Runs a script step that is no initialisation step: its error is
	// reported, and the game goes on. False when it failed.
	bool RunReported(const std::function<void()>& f);
	// The texts of the errors reported while no game was set up, oldest
	// first, taken out. Safe from any thread.
	std::vector<std::string> TakeErrorsForPopup();
	void Quit(const std::string& reason);
	// Fires the game object's "message" event in the script context.
	void Message(const std::string& text);

	// Long map work on the game thread, for as long as it lives: its loader
	// texts answer the requests that arrived meanwhile, and requests that
	// would change the game wait for its end.
	class MapWork {
	public:
		explicit MapWork(Game* game);
		~MapWork();
		MapWork(const MapWork&) = delete;
		MapWork& operator=(const MapWork&) = delete;

	private:
		Game* const m_game;
	};
	// Queues the text; inside map work on its thread it then answers the
	// requests that arrived meanwhile, so the main thread can show it.
	void SetLoaderText(const std::string& text);
	void ShowLoader(const std::string& text);
	void HideLoader();

	// Initialisation and reset.
	void InitGame(MT_Response& response, const std::atomic<bool>& canceled);
	// False when the start failed ("start", or a handler of the queued units
	// and bases spawned then).
	bool InitComplete(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);
	void FirstTurn(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);
	void InitFailed(const std::string& error);
	void ResetGame() { ResetGame(GetGCSpace()); }
	// The units, bases and map go while no script of script_space (may be
	// null) runs: scripts hold wrappers of them, which their deletion
	// changes.
	void ResetGame(gc::Space* script_space);

	// Turns.
	size_t GetTurnId() const { return m_current_turn.GetId(); }
	bool IsTurnComplete() const { return m_is_turn_complete; }
	void SetTurnStatus(turn::turn_status_t status);
	void AdvanceTurn(size_t turn_id);
	void CheckTurnComplete();
	void CompleteTurn(size_t slot_index);
	void UncompleteTurn(size_t slot_index);
	// On the master of a running game: every seat whose player has left and
	// has not ended the turn ends it through the "complete_turn" event, on
	// its behalf, so the others are not held up. In the script context.
	void CompleteAbsentTurns(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep);
	// On the master: a player back in the turn that CompleteAbsentTurns
	// ended for it takes it back through "uncomplete_turn" (the world it
	// downloads holds no seat's completion). In the script context.
	void ReturnTurn(size_t slot_index, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep);

	// Events.
	void QueueEvent(event::Event* event);
	// Makes and queues a local event when a handler for the name is
	// registered; otherwise does nothing.
	void AddEvent(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& name, const std::map<std::string, osk::Value*>& data);
	void QueueEventResponse(const std::string& event_id, bool result, osk::Value* resolved);
	// A client: an event the host sent before the snapshot this client
	// downloads; applied as the snapshot is read, ahead of its world.
	void QueueEventBeforeSnapshot(event::Event* event);
	// The host: facility definitions are not in the world snapshot, so the
	// event whose apply step defined one is kept (the first for each id, until
	// the facility is undefined), and goes to each joining client ahead of
	// its snapshot. An event is kept once, however many facilities it
	// defines, while any of them stays defined.
	void KeepFacilityEvent(const std::string& id);
	void DropFacilityEvent(const std::string& id);
	// The kept events, serialized, in the order of their first definitions.
	std::vector<std::string> GetFacilityEvents() const;
	// A client: an event the host sent after the snapshot this client
	// downloads, packed. It may name units and bases of the snapshot, which
	// stand only once the game runs: until then it is kept as it came, and
	// read and queued in order when they are spawned. A packed event that
	// does not read is a std::runtime_error.
	void QueueEventAfterSnapshot(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep, const std::string& packed);
	// The host: the packed catch-up events (JoinCatchUp) made with the last
	// snapshot built for a download; none when there is none. Shared, not
	// copied: each joining client's download sends from it as it reads.
	std::shared_ptr<const std::vector<std::string>> GetDownloadCatchUp() const;
	// A client: the packed events kept for the snapshot's world, and the
	// catch-up's parts taken so far (read by tests).
	std::vector<std::string> GetEventsAfterSnapshot();
	const CatchUpParts& GetCatchUpParts() const { return m_catch_up_parts; }
	// What waits for the next step, as peers queued it (read by tests).
	const std::vector<event::Event*>& GetQueuedEvents() const { return m_unprocessed_events; }
	const std::vector<event_response_t>& GetQueuedEventResponses() const { return m_event_responses; }
	void ClearEventHandlers();
	void ProcessEvents();
	void ProcessEventResponses();
	// Runs f with write access; the counter comes down again also when f throws.
	void WithRW(const std::function<void()>& f);
	// Refuses with OSKGameError "Game state is read-only. Try using events?"
	// unless an apply or rollback step runs.
	void CheckRW(osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) const;
	void CheckRW(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) const;

	// The game's hooks on the connection, in place of any it had: the host
	// announces each player that has the world and answers downloads from
	// it, and leaves its lobby; a client fails or quits its game when the
	// connection ends. The initialisation installs them.
	void InstallConnectionCallbacks(connection::Connection* connection);

	// The world snapshot a joining client downloads; empty without a map.
	// Reads the managers, so it runs where they are not changed meanwhile:
	// in the script context.
	std::string SerializeSnapshot();
	// The server's download answer, on the game thread: SerializeSnapshot
	// and the catch-up, made as exclusive work of the script space; empty
	// when the world cannot be written.
	std::string BuildDownloadSnapshot();
	// Reads the snapshot; a snapshot that cannot be read closes the client's
	// connection.
	void UnserializeSnapshot(const std::string& snapshot, connection::Client* client, gc::Space* space,
		osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);
	// Reads the host's snapshot into a new map, the managers that exist (in
	// the script context) and the turn; false, with the warning logged, when
	// it cannot be read. Then GS_INITIALIZED.
	bool ReadSnapshot(const std::string& snapshot, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep);
	// The same for a game without managers, which only checks their sections.
	bool ReadSnapshot(const std::string& snapshot);

	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;
	void GetReachableObjects(gc::Reachable& reachable) override;

	// The receiver of a fetched response hands it back here when done with it.
	void DestroyResponse(MT_Response& response) override;

protected:
	MT_Response ProcessRequest(const MT_Request& request, const std::atomic<bool>& canceled) override;
	void DestroyRequest(MT_Request& request) override;
	bool CanProcessNow(const MT_Request& request) const override;

private:
	// Fills extra arguments of a script event of the game object.
	typedef std::function<void(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep, std::map<std::string, osk::Value*>& args)>
		extra_args_t;

	// Empties the queue; the errors in it are logged, as no view shows them.
	void ClearFrontendRequests();
	// The queued FR_ERROR requests, out of the queue, in order.
	std::vector<FrontendRequest> TakeQueuedErrors();
	void Report(const std::string& what, const std::string* stacktrace);
	// Logs the error and keeps its text for the application's popup.
	void ReportForPopup(const std::string& what, const std::string* stacktrace);
	// The errors queued for a view that never came (a start that failed
	// before its view fetched anything) go to the popup instead.
	void MoveQueuedErrorsToPopup();
	// The reset's work, as exclusive work of the script space.
	void Reset();
	// The five managers of a new game, made in the script context, then
	// "configure". Skipped when the game was reset meanwhile.
	void CreateManagers(uint64_t init_serial);
	// Runs a script step of the initialisation in the script context. Its
	// error is logged and fails the initialisation: the game thread does
	// that on its next look (HandleScriptFailure), unless the game was reset
	// meanwhile. False when the step failed.
	bool RunInitStep(uint64_t init_serial, const std::function<void()>& f);
	// Records the failure and drops the events queued for that game.
	void FailInitialization(uint64_t init_serial, const std::string& error);
	void SetInitializationError(const std::string& error);
	// A script step of the current initialisation failed, and the game
	// thread has not handled it yet.
	bool IsInitializationFailing();
	// Fails the initialisation that a script step failed; false when none did.
	bool HandleScriptFailure();
	// The managers' per-iteration work: the queued "update_base" handlers,
	// then the unit and base updates for the view, then the tile locks.
	void StepManagers(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);
	// Every running-animation id of the batch goes to the animation manager
	// in the script context; the first failure is reported and ends the
	// batch. False when a request failed while this call still ran.
	bool FinishAnimations(const std::vector<BackendRequest>& requests);
	// Deletes the map with the terrain objects it still holds.
	static void DeleteMap(map::Map* map);
	// Puts map in m_map and returns the one it held, which no map data
	// record reaches from then on.
	map::Map* ReplaceMap(map::Map* map);
	// The step of a GS_INITIALIZED game: map initialisation, map data, the
	// view's factions and slots, then the start work.
	void InitializeMap();
	// Script work in the linked state's context, the game as root; nothing
	// without a state.
	void WithOSK(const script_work_t& f);
	// Runs f on this thread as exclusive work of the linked state's space:
	// no script and no collection runs meanwhile, so f may change or delete
	// what scripts read (seats, players, factions, the map). At once without
	// a state. f must never wait for the space's owner thread.
	void RunExclusive(const std::function<void()>& f);
	// The map being made aside (null for none); the old one is deleted.
	void SetPendingMap(map::Map* map);
	map::Map* GetPendingMap() const;
	// Fires the game object's script event with "game" and the extra
	// arguments; called in the script context.
	void TriggerGameEvent(const std::string& event_name, const extra_args_t& extra = {});
	// The slot at the index, or a script error naming it.
	slot::Slot* GetSlotOrThrow(size_t index, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep) const;
	void RegisterEvent(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::vector<osk::Value*>& args);
	void MakeEvent(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::vector<osk::Value*>& args);
	event::EventHandler* FindHandler(const std::string& name);
	// Validates and applies (or sends) the events of a batch in order, in
	// the script context.
	void ProcessBatch(const std::vector<event::Event*>& batch, backend::State* state, gc::Space* space,
		osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);
	// A client, once the snapshot's units and bases stand: reads and queues
	// the events kept by QueueEventAfterSnapshot.
	// A client: what the host sent breaks the protocol; the connection to it
	// ends.
	void HostProtocolError(const std::string& text);
	void QueueKeptEventsAfterSnapshot(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep);
	// The host, in the script context: the catch-up of a joining client, as
	// packed events, each small enough for one packet.
	std::vector<std::string> PackCatchUp(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);
	// An event's failing step: reported, or only logged while the kept
	// events ahead of a snapshot are replayed.
	template <typename E>
	void ReportReplayable(const E& error);
	// A client: one part of the host's catch-up; the last applies them all.
	// A part that does not fit the ones before is a protocol error: the
	// connection to the host ends.
	void ApplyCatchUpPart(const event::Event* event, backend::State* state, gc::Space* space,
		osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);
	// One answer of the master, for its entry (taken out of the table) or
	// for none when the table had none.
	void ProcessEventResponse(const event_response_t& response, const unconfirmed_event_t* entry);
	// The apply or rollback step that the answer asks for.
	void ApplyAnswer(const unconfirmed_event_t& entry, const event_response_t& response, bool apply, gc::Space* space,
		osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);
	void ClientStart(connection::Client* client);
	void BeginDownload(connection::Client* client);
	// Reads the downloaded snapshot in the script context.
	void UnpackSnapshot(const std::string& snapshot);

	std::atomic<state_t> m_game_state{ GS_NONE };
	std::atomic<bool> m_init_cancel{ false };
	std::string m_initialization_error;
	mutable std::mutex m_initialization_error_mutex;

	// Changed on the game thread only in exclusive work of the state's
	// space, or by the application while no game step uses it; atomic for
	// the reads of other threads.
	std::atomic<backend::State*> m_state{ nullptr };
	// Held by a stop for as long as it deletes the game under the state's
	// space; UnlinkState waits for it. Taken before the space, never inside
	// an accumulation.
	std::mutex m_stop_mutex;
	std::atomic<size_t> m_slot_num{ 0 };

	std::atomic<map::Map*> m_map{ nullptr };
	// Raised with every replacement of m_map (see ReplaceMap), under
	// m_map_tables_mutex, which ReadMapTables holds while it reads. The
	// mutex is taken inside exclusive work of the script space; nothing
	// that holds it waits for the space.
	uint64_t m_map_serial = 0;
	mutable common::Mutex m_map_tables_mutex;
	// The map the game thread makes and initialises until it is ready,
	// unseen by scripts; the collector marks it (its tiles' values), under
	// m_pending_map_mutex.
	map::Map* m_pending_map = nullptr;
	mutable common::Mutex m_pending_map_mutex;
	map_data_t* m_map_data = nullptr;

	// Appended on the game thread and by script work on the space's owner
	// thread, handed over whole on the game thread: guarded.
	common::Mutex m_frontend_requests_mutex;
	std::vector<FrontendRequest>* m_frontend_requests = nullptr;
	std::vector<std::string> m_popup_errors;
	common::Mutex m_popup_errors_mutex;
	// The start work got through InitComplete: only then is the map data
	// handed to the view, which must not build on a game that may still
	// fail its start (and be reset under it).
	std::atomic<bool> m_start_complete{ false };

	// Made with the module and kept to its end; Start seeds it anew.
	Random* const m_random;

	turn::Turn m_current_turn;
	bool m_is_turn_complete = false;
	// Seats whose turn CompleteAbsentTurns has ended in this turn, so that
	// it asks once. In the script context.
	std::vector<size_t> m_absent_turns_completed;

	// Set in the script context, read on the game thread and by the
	// collector.
	std::atomic<map::tile::TileManager*> m_tm{ nullptr };
	std::atomic<resource::ResourceManager*> m_rm{ nullptr };
	std::atomic<unit::UnitManager*> m_um{ nullptr };
	std::atomic<base::BaseManager*> m_bm{ nullptr };
	std::atomic<animation::AnimationManager*> m_am{ nullptr };

	// Raised by every init request and every reset: script work posted for
	// an earlier game sees that it is stale.
	std::atomic<uint64_t> m_init_serial{ 0 };
	common::Mutex m_script_failure_mutex;
	bool m_has_script_failure = false;
	uint64_t m_script_failure_serial = 0;
	std::string m_script_failure;

	std::unordered_map<std::string, event::EventHandler*> m_event_handlers;
	mutable common::Mutex m_event_handlers_mutex;
	std::vector<event::Event*> m_unprocessed_events;
	// Guarded by m_unprocessed_events_mutex too.
	std::vector<event::Event*> m_events_before_snapshot;
	std::vector<std::string> m_events_after_snapshot;
	std::shared_ptr<const std::vector<std::string>> m_download_catch_up;
	mutable common::Mutex m_download_catch_up_mutex;
	// A client: the host's catch-up as its parts come. Script work only.
	CatchUpParts m_catch_up_parts;
	// While the events the host sent ahead of its snapshot are replayed
	// (script work).
	bool m_replaying_kept = false;
	common::Mutex m_unprocessed_events_mutex;
	// The master's event whose apply step runs now, in script work of the
	// space (on the thread that owns it), so that the facilities it defines
	// are kept for joining players; null outside an apply step.
	event::Event* m_applying_event = nullptr;
	// The key of the applying event's entry in m_facility_events; 0 while it
	// has kept none.
	uint64_t m_applying_kept = 0;
	struct kept_event_t {
		std::string serialized;
		// Its facilities that are still defined.
		size_t defined = 0;
	};
	// By key, the order they were kept in; with the entry's key of each id.
	std::map<uint64_t, kept_event_t> m_facility_events;
	std::unordered_map<std::string, uint64_t> m_facility_event_keys;
	uint64_t m_last_facility_event_key = 0;
	mutable common::Mutex m_facility_events_mutex;
	std::unordered_map<std::string, unconfirmed_event_t> m_unconfirmed_events;
	common::Mutex m_unconfirmed_events_mutex;
	std::vector<event_response_t> m_event_responses;
	common::Mutex m_event_responses_mutex;
	// The answers being processed and their entries, out of their tables,
	// marked while their steps run; no table mutex is held then, since a step
	// may collect and the marking takes them.
	std::vector<event_response_t> m_answering_responses;
	std::vector<unconfirmed_event_t> m_answering_entries;
	common::Mutex m_answering_mutex;
	std::atomic<size_t> m_event_counter{ 0 };
	std::atomic<size_t> m_rw_counter{ 0 };
	std::atomic<size_t> m_map_work_depth{ 0 };
	std::atomic<std::thread::id> m_map_work_thread{};
};

}  // namespace backend
}  // namespace game
