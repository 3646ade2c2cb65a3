#include "game/backend/Game.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "config/Config.h"
#include "engine/Engine.h"
#include "game/backend/JoinCatchUp.h"
#include "game/backend/Player.h"
#include "game/backend/Random.h"
#include "game/backend/State.h"
#include "game/backend/connection/Client.h"
#include "game/backend/connection/Connection.h"
#include "game/backend/connection/Server.h"
#include "game/backend/animation/AnimationManager.h"
#include "game/backend/base/BaseManager.h"
#include "game/backend/event/Event.h"
#include "game/backend/event/EventHandler.h"
#include "game/backend/faction/Faction.h"
#include "game/backend/faction/FactionManager.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/MapState.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileManager.h"
#include "game/backend/map/tile/TileState.h"
#include "game/backend/map/tile/Tiles.h"
#include "game/backend/resource/ResourceManager.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "game/backend/unit/UnitManager.h"
#include "types/Buffer.h"
#include "types/mesh/Data.h"
#include "types/mesh/Render.h"
#include "types/texture/Texture.h"
#include "gc/Reachable.h"
#include "gc/Space.h"
#include "osk/Bindings.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/Types.h"
#include "osk/value/Callable.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "platform/RandomSource.h"

namespace game {
namespace backend {

namespace {

const std::string READ_ONLY = "Game state is read-only. Try using events?";

std::string OrEmpty(const std::string* text) {
	return text ? *text : std::string();
}

FrontendRequest TextRequest(const FrontendRequest::request_type_t type, const std::string& text) {
	FrontendRequest request(type);
	// Every text-carrying type keeps its text in the first field.
	request.data.loader_text.text = new std::string(text);
	return request;
}

}  // namespace

Game::Game()
	: common::MTModule<MT_Request, MT_Response>(), osk::GCWrappable(nullptr), m_random(new Random(this, 0)) {}

Game::~Game() {
	// Stop releases everything else; this is for a module that never ran.
	ClearFrontendRequests();
	delete m_frontend_requests;
	delete m_random;
}

void Game::Start() {
	Log("Starting thread");
	m_game_state.store(GS_NONE);
	m_init_cancel.store(false);
	{
		std::lock_guard guard(m_frontend_requests_mutex);
		if (!m_frontend_requests) {
			m_frontend_requests = new std::vector<FrontendRequest>();
		}
	}
	// Seeded anew rather than made anew: the main thread reads the generator
	// whenever it wraps the game, and scripts keep its members.
	const Random::Hold hold(m_random);
	m_random->SetSeed(platform::RandomUInt32());
	const auto* config = g_engine ? g_engine->GetConfig() : nullptr;
	if (config && config->HasLaunchFlag(config::Config::LF_QUICKSTART_SEED)) {
		m_random->SetState(config->GetQuickstartSeed());
	}
}

void Game::Stop() {
	Log("Stopping thread");
	// Unlinked first, so the reset neither tells the state nor touches the
	// connection; its scripts may still be running, so the reset is
	// exclusive work of their space, and the owner of the state waits for
	// it (UnlinkState) before it destroys the space.
	{
		std::lock_guard guard(m_stop_mutex);
		gc::Space* script_space = GetGCSpace();
		const auto stop = [this, script_space]() {
			m_state.store(nullptr);
			ResetGame(script_space);
		};
		if (script_space) {
			script_space->RunExclusive(stop);
		}
		else {
			stop();
		}
	}
	{
		std::lock_guard guard(m_frontend_requests_mutex);
		delete m_frontend_requests;
		m_frontend_requests = nullptr;
	}
	common::MTModule<MT_Request, MT_Response>::Stop();
}

void Game::UnlinkState() {
	std::lock_guard guard(m_stop_mutex);
	backend::State* state = m_state.load();
	if (state) {
		state->GetGCSpace()->RunExclusive([this]() { m_state.store(nullptr); });
	}
}

void Game::RunExclusive(const std::function<void()>& f) {
	if (gc::Space* space = GetGCSpace()) {
		space->RunExclusive(f);
	}
	else {
		f();
	}
}

void Game::SetPendingMap(map::Map* map) {
	map::Map* old = nullptr;
	{
		std::lock_guard guard(m_pending_map_mutex);
		old = m_pending_map;
		m_pending_map = map;
	}
	if (old && old != map) {
		DeleteMap(old);
	}
}

map::Map* Game::GetPendingMap() const {
	std::lock_guard guard(m_pending_map_mutex);
	return m_pending_map;
}

void Game::Iterate() {
	ProcessRequests();
	// The connection's poll changes seats, players and factions; it runs as
	// exclusive work of the space (State::Iterate).
	if (backend::State* state = m_state.load()) {
		state->Iterate();
	}
	HandleScriptFailure();
	if (m_game_state.load() == GS_INITIALIZED) {
		InitializeMap();
		HandleScriptFailure();
	}
	// Script work run at once may unlink the state (the application lets go
	// of it when the program ends), so it is asked for before each post.
	if (backend::State* state = m_state.load()) {
		state->GetGCSpace()->Accumulate(this, [this]() { ProcessEventResponses(); });
	}
	if (backend::State* state = m_state.load()) {
		// The managers' tables are changed by script work, so they are
		// stepped in the script context too, never beside it.
		state->WithOSK(this, [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
								 osk::ExecutionPointer& ep) { StepManagers(space, ctx, si, ep); });
	}
}

void Game::StepManagers(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (auto* bm = GetBM()) {
		RunReported([&]() { bm->TriggerUpdates(space, ctx, si, ep); });
	}
	if (auto* um = GetUM()) {
		RunReported([um]() { um->PushUpdates(); });
	}
	if (auto* bm = GetBM()) {
		RunReported([bm]() { bm->PushUpdates(); });
	}
	if (auto* tm = GetTM()) {
		tm->ProcessTileLockRequests();
	}
}

bool Game::RunReported(const std::function<void()>& f) {
	try {
		f();
		return true;
	}
	catch (const osk::Exception& e) {
		ReportError(e);
	}
	catch (const std::runtime_error& e) {
		ReportError(e);
	}
	return false;
}

bool Game::RunInitStep(const uint64_t init_serial, const std::function<void()>& f) {
	try {
		f();
		return true;
	}
	catch (const osk::Exception& e) {
		Log("Initialization failed: " + e.ToString());
		FailInitialization(init_serial, e.what());
	}
	catch (const std::runtime_error& e) {
		Log(std::string("Initialization failed: ") + e.what());
		FailInitialization(init_serial, e.what());
	}
	return false;
}

std::string Game::GetInitializationError() const {
	std::lock_guard guard(m_initialization_error_mutex);
	return m_initialization_error;
}

void Game::SetInitializationError(const std::string& error) {
	std::lock_guard guard(m_initialization_error_mutex);
	m_initialization_error = error;
}

void Game::FailInitialization(const uint64_t init_serial, const std::string& error) {
	{
		std::lock_guard guard(m_script_failure_mutex);
		// The first failure of an initialisation is the one reported.
		if (m_has_script_failure && m_script_failure_serial == init_serial) {
			return;
		}
		m_has_script_failure = true;
		m_script_failure_serial = init_serial;
		m_script_failure = error;
	}
	// What the failed steps queued ("start" queues the first events) belongs
	// to a game that will not run.
	if (init_serial == m_init_serial.load()) {
		std::lock_guard guard(m_unprocessed_events_mutex);
		m_unprocessed_events.clear();
		m_events_before_snapshot.clear();
		m_events_after_snapshot.clear();
	}
}

bool Game::IsInitializationFailing() {
	std::lock_guard guard(m_script_failure_mutex);
	return m_has_script_failure && m_script_failure_serial == m_init_serial.load();
}

bool Game::HandleScriptFailure() {
	std::string error;
	{
		std::lock_guard guard(m_script_failure_mutex);
		if (!m_has_script_failure) {
			return false;
		}
		// A failure of an initialisation that has ended already is dropped.
		if (m_script_failure_serial != m_init_serial.load() || !IsStarted()) {
			m_has_script_failure = false;
			return false;
		}
		error = m_script_failure;
	}
	// Marked failing until the reset, so no event batch runs in between.
	InitFailed(error);
	std::lock_guard guard(m_script_failure_mutex);
	m_has_script_failure = false;
	m_script_failure.clear();
	return true;
}

types::Vec3 Game::GetTileRenderCoords(const map::tile::Tile* tile) const {
	const map::tile::TileState* ts = m_map.load()->GetTileState(tile);
	const auto& layer = ts->layers[tile->is_water ? map::tile::LAYER_WATER_OVERLAY : map::tile::LAYER_LAND];
	return { layer.coords.center.x, -layer.coords.center.y, layer.coords.center.z };
}

bool Game::IsMaster() const {
	return m_state && m_state.load()->IsMaster();
}

bool Game::IsSlave() const {
	return m_state && m_state.load()->IsSlave();
}

slot::Slot* Game::GetSlot() const {
	if (!m_state || m_game_state.load() == GS_NONE || m_slot_num >= m_state.load()->slots->GetCount()) {
		return nullptr;
	}
	Player* player = m_state.load()->slots->GetSlot(m_slot_num)->GetPlayer();
	return player ? player->GetSlot() : nullptr;
}

Player* Game::GetPlayer() const {
	if (!m_state) {
		return nullptr;
	}
	if (m_state.load()->GetConnection()) {
		return m_state.load()->GetConnection()->GetPlayer();
	}
	if (m_state.load()->slots->GetCount() == 0) {
		return nullptr;
	}
	return m_state.load()->slots->GetSlot(0)->GetPlayer();
}

faction::Faction* Game::GetFaction(const std::string& faction_id) const {
	return m_state ? m_state.load()->GetFM()->Get(faction_id) : nullptr;
}

gc::Space* Game::GetGCSpace() const {
	return m_state ? m_state.load()->GetGCSpace() : nullptr;
}

void Game::WithOSK(const script_work_t& f) {
	if (m_state) {
		m_state.load()->WithOSK(this, f);
	}
}

void Game::TriggerGameEvent(const std::string& event_name, const extra_args_t& extra) {
	if (!m_state) {
		return;
	}
	m_state.load()->TriggerObject(this, event_name,
		[this, extra](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			std::map<std::string, osk::Value*>& args) {
			if (extra) {
				extra(space, ctx, si, ep, args);
			}
			if (args.find("game") == args.end()) {
				args.emplace("game", Wrap(space, ctx, si, ep));
			}
		});
}

void Game::Message(const std::string& text) {
	if (!m_state) {
		return;
	}
	backend::State* state = m_state;
	WithOSK([this, state, text](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
		RunReported([&]() {
			state->TriggerObject(this, "message",
				[text](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
					std::map<std::string, osk::Value*>& args) {
					args.emplace("text", new osk::value::String(space, text));
				});
		});
	});
}

std::string Game::NewEventId() {
	const size_t number = m_event_counter.fetch_add(1) + 1;
	return std::to_string(m_slot_num) + "_" + std::to_string(number);
}

void Game::AddFrontendRequest(const FrontendRequest& request) {
	std::lock_guard guard(m_frontend_requests_mutex);
	if (!m_frontend_requests) {
		// Before Start or after Stop nobody fetches the queue.
		return;
	}
	m_frontend_requests->push_back(request);
}

void Game::ClearFrontendRequests() {
	std::vector<FrontendRequest> errors = TakeQueuedErrors();
	{
		std::lock_guard guard(m_frontend_requests_mutex);
		if (m_frontend_requests) {
			m_frontend_requests->clear();
		}
	}
	// The view logs the errors it fetches; these it never will.
	for (const auto& error : errors) {
		Log(error.data.error.stacktrace ? *error.data.error.stacktrace : OrEmpty(error.data.error.what));
	}
}

std::vector<FrontendRequest> Game::TakeQueuedErrors() {
	std::vector<FrontendRequest> errors;
	std::lock_guard guard(m_frontend_requests_mutex);
	if (!m_frontend_requests) {
		return errors;
	}
	auto& queue = *m_frontend_requests;
	const auto rest = std::stable_partition(
		queue.begin(), queue.end(), [](const FrontendRequest& request) { return request.type != FrontendRequest::FR_ERROR; });
	errors.assign(rest, queue.end());
	queue.erase(rest, queue.end());
	return errors;
}

void Game::ReportError(const std::runtime_error& error) {
	Report("Script error: " + std::string(error.what()), nullptr);
}

void Game::ReportError(const osk::Exception& error) {
	const std::string stacktrace = error.ToString();
	Report("Script error: " + std::string(error.what()), &stacktrace);
}

void Game::Report(const std::string& what, const std::string* stacktrace) {
	// The view of a game polls its queue (and logs what it shows); between
	// games the queue is emptied unread by the next start or reset.
	if (!IsStarted() || IsInitializationFailing()) {
		ReportForPopup(what, stacktrace);
		return;
	}
	FrontendRequest request(FrontendRequest::FR_ERROR);
	request.data.error.what = new std::string(what);
	if (stacktrace) {
		request.data.error.stacktrace = new std::string(*stacktrace);
	}
	AddFrontendRequest(request);
}

void Game::ReportForPopup(const std::string& what, const std::string* stacktrace) {
	Log(stacktrace ? *stacktrace : what);
	std::lock_guard guard(m_popup_errors_mutex);
	m_popup_errors.push_back(what);
}

std::vector<std::string> Game::TakeErrorsForPopup() {
	std::vector<std::string> errors;
	std::lock_guard guard(m_popup_errors_mutex);
	errors.swap(m_popup_errors);
	return errors;
}

void Game::MoveQueuedErrorsToPopup() {
	for (const auto& error : TakeQueuedErrors()) {
		ReportForPopup(OrEmpty(error.data.error.what), error.data.error.stacktrace);
	}
}

void Game::Quit(const std::string& reason) {
	AddFrontendRequest(TextRequest(FrontendRequest::FR_QUIT, reason));
}

void Game::SetLoaderText(const std::string& text) {
	AddFrontendRequest(TextRequest(FrontendRequest::FR_LOADER_TEXT, text));
	// Only long map work answers requests from inside: anywhere else (a
	// connection's callback, say) a request would run in the middle of
	// what the caller is doing, and the caller returns soon anyway.
	if (m_map_work_depth.load() > 0 && m_map_work_thread.load() == std::this_thread::get_id()) {
		ProcessRequests();
	}
}

Game::MapWork::MapWork(Game* game)
	: m_game(game) {
	if (m_game->m_map_work_depth.fetch_add(1) == 0) {
		m_game->m_map_work_thread.store(std::this_thread::get_id());
	}
}

Game::MapWork::~MapWork() {
	if (m_game->m_map_work_depth.fetch_sub(1) == 1) {
		m_game->m_map_work_thread.store(std::thread::id());
	}
}

void Game::ShowLoader(const std::string& text) {
	AddFrontendRequest(TextRequest(FrontendRequest::FR_LOADER_SHOW, text));
}

void Game::HideLoader() {
	AddFrontendRequest(FrontendRequest(FrontendRequest::FR_LOADER_HIDE));
}

void Game::ResetGame(gc::Space* script_space) {
	// Scripts read the seats, the map, the turn and the tables this clears,
	// so none runs meanwhile.
	if (script_space) {
		script_space->RunExclusive([this]() { Reset(); });
	}
	else {
		Reset();
	}
}

void Game::Reset() {
	backend::State* state = m_state.load();
	if (state) {
		// In the script context's queue, so script events posted before the
		// reset (an "error" of a failed start) still reach their handlers.
		state->WithOSK(this, [this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
			osk::GCWrappable::ClearHandlers();
		});
	}
	else {
		osk::GCWrappable::ClearHandlers();
	}
	m_game_state.store(GS_NONE);
	m_start_complete.store(false);
	m_init_cancel.store(false);
	// Script work still queued for this game finds itself stale.
	m_init_serial.fetch_add(1);
	m_slot_num.store(0);
	{
		std::lock_guard guard(m_unconfirmed_events_mutex);
		m_unconfirmed_events.clear();
	}
	{
		std::lock_guard guard(m_unprocessed_events_mutex);
		m_unprocessed_events.clear();
		m_events_before_snapshot.clear();
		m_events_after_snapshot.clear();
	}
	{
		std::lock_guard guard(m_download_catch_up_mutex);
		m_download_catch_up.reset();
	}
	m_catch_up_parts.Reset();
	{
		std::lock_guard guard(m_facility_events_mutex);
		m_facility_events.clear();
		m_facility_event_keys.clear();
	}
	{
		std::lock_guard guard(m_event_handlers_mutex);
		m_event_handlers.clear();
	}
	m_event_counter.store(0);
	// The units and bases stand on the map's tiles, and the map goes now,
	// while the collector takes the managers later; the bases also leave
	// their slots, which the next game keeps without this game's choices
	// (a unit choice points into the unit manager) and values.
	if (auto* um = GetUM()) {
		um->DropUnits();
	}
	if (auto* bm = GetBM()) {
		bm->DropBases();
	}
	if (state) {
		for (auto* slot : state->slots->GetSlots()) {
			slot->ClearGameData();
		}
	}
	m_tm = nullptr;
	m_rm = nullptr;
	m_um = nullptr;
	m_bm = nullptr;
	m_am = nullptr;
	// The record points into the map; what it holds is still the map's.
	delete m_map_data;
	m_map_data = nullptr;
	if (map::Map* map = ReplaceMap(nullptr)) {
		Log("Resetting map");
		DeleteMap(map);
	}
	SetPendingMap(nullptr);
	ClearFrontendRequests();
	m_current_turn.Reset();
	m_is_turn_complete = false;
	m_absent_turns_completed.clear();
	if (state) {
		state->UnsetGame();
		if (auto* connection = state->GetConnection()) {
			connection->Disconnect("");
			connection->ResetHandlers();
		}
	}
}

void Game::CreateManagers(const uint64_t init_serial) {
	if (init_serial != m_init_serial.load()) {
		return;
	}
	RunInitStep(init_serial, [&]() {
		m_tm.store(new map::tile::TileManager(this));
		m_rm.store(new resource::ResourceManager(this));
		m_um.store(new unit::UnitManager(this));
		m_bm.store(new base::BaseManager(this));
		m_am.store(new animation::AnimationManager(this));
		TriggerGameEvent("configure");
	});
}

void Game::InitGame(MT_Response& response, const std::atomic<bool>& canceled) {
	// The init request raised the serial for this initialisation; a reset of
	// the game before it raises it again.
	const uint64_t init_serial = m_init_serial.load();
	const auto fail = [&](const std::string& error) {
		InitFailed(error);
		response.result = R_ERROR;
		response.data.error_text = new std::string(GetInitializationError());
	};
	// What the new map is made from, taken while the seats and settings
	// hold still; the map itself is made outside, where scripts run on.
	bool make_map = false;
	std::string map_file;
	settings::MapSettings map_settings;
	connection::Connection* connection = nullptr;
	RunExclusive([&]() {
		if (m_game_state.load() != GS_NONE) {
			ResetGame();
			m_init_serial.store(init_serial);
		}
		Log("Initializing game");
		WithOSK([this, init_serial](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
			CreateManagers(init_serial);
		});
		ClearFrontendRequests();
		m_game_state.store(GS_INITIALIZING);
		SetInitializationError("");
		backend::State* state = m_state.load();
		if (!state) {
			fail("Game state is not linked");
			return;
		}
		// A script step that ran at once ("initialize", "configure") may have
		// failed already.
		if (HandleScriptFailure()) {
			response.result = R_ERROR;
			response.data.error_text = new std::string(GetInitializationError());
			return;
		}
		connection = state->GetConnection();
		if (state->IsMaster()) {
			// Players without a faction draw one: distinct ones until every
			// faction was handed out once, then the pool is refilled.
			const auto factions = state->GetFM()->GetAll();
			std::vector<size_t> pool;
			const Random::Hold hold(m_random);
			for (uint64_t i = 0; i < state->slots->GetCount() && !factions.empty(); i++) {
				slot::Slot* slot = state->slots->GetSlot(i);
				Player* player = slot->GetPlayer();
				if (slot->GetState() != slot::Slot::SS_PLAYER || !player || player->GetFaction()) {
					continue;
				}
				if (pool.empty()) {
					for (size_t f = 0; f < factions.size(); f++) {
						pool.push_back(f);
					}
				}
				const uint32_t index = m_random->GetUInt(0, static_cast<uint32_t>(pool.size() - 1));
				player->SetFaction(factions.at(pool.at(index)));
				pool.erase(pool.begin() + index);
			}
			if (connection) {
				connection->IfServer([](connection::Server* server) { server->SendPlayersList(); });
			}
			else {
				m_slot_num.store(0);
			}
		}
		if (connection) {
			m_slot_num.store(connection->GetSlotNum());
			InstallConnectionCallbacks(connection);
		}
		if (!state->IsMaster()) {
			if (connection) {
				connection->IfClient([this](connection::Client* client) { ClientStart(client); });
			}
			response.result = R_SUCCESS;
			return;
		}
		Log("Game seed: " + [this]() {
			const Random::Hold hold(m_random);
			return m_random->GetStateString();
		}());
		const auto* config = g_engine ? g_engine->GetConfig() : nullptr;
		map_settings.SetValues(state->settings.global.map);
		if (!connection && config && config->HasLaunchFlag(config::Config::LF_QUICKSTART_MAP_FILE)) {
			map_file = config->GetQuickstartMapFile();
		}
		else if (map_settings.type == settings::MapSettings::MAP_MAPFILE) {
			map_file = map_settings.filename;
		}
		make_map = true;
	});
	if (!make_map) {
		return;
	}
	auto* map = new map::Map(this);
	map::map_result_t code = map::MR_OK;
	std::string error;
	try {
		const MapWork work(this);
		if (!map_file.empty()) {
			code = map->LoadFromFile(map_file);
		}
		else {
			const Random::Hold hold(m_random);
			code = map->Generate(map_settings, canceled);
		}
	}
	catch (const std::exception& e) {
		// Settings the generator cannot work with end this game, not the
		// program.
		error = std::string("Map generation failed: ") + e.what();
	}
	if (!error.empty() || code != map::MR_OK || canceled.load()) {
		DeleteMap(map);
		if (!error.empty()) {
			Log(error);
			fail(error);
		}
		else if (!canceled.load()) {
			// A map that cannot be made ends the initialisation with its
			// text, so the frontend is not left waiting for an answer that
			// never comes.
			fail(map::Map::GetErrorString(code));
		}
		// Canceled: the canceller resets the game next; the answer stays
		// empty.
		return;
	}
	RunExclusive([&]() {
		if (init_serial != m_init_serial.load() || m_game_state.load() != GS_INITIALIZING) {
			// Reset from inside the map work.
			DeleteMap(map);
			return;
		}
		SetPendingMap(map);
		// The generator settles what the settings left to it (a quick
		// start's map size and coverages): the state's settings say it.
		if (backend::State* state = m_state.load(); state && map_file.empty()) {
			state->settings.global.map.SetValues(map_settings);
		}
		if (slot::Slot* slot = GetSlot()) {
			slot->SetPlayerFlag(slot::Slot::PF_GAME_INITIALIZED);
			if (connection && m_state.load() && m_state.load()->GetConnection() == connection) {
				connection->UpdateSlot(m_slot_num.load(), slot, true);
			}
		}
		m_game_state.store(GS_INITIALIZED);
		response.result = R_SUCCESS;
	});
}

void Game::DeleteMap(map::Map* map) {
	// The terrain objects are the map's until they are handed over.
	delete map->GetTerrainTexture();
	delete map->GetTerrainMesh();
	delete map->GetTerrainDataMesh();
	map->ReleaseTerrainObjects();
	delete map;
}

map::Map* Game::ReplaceMap(map::Map* map) {
	std::lock_guard guard(m_map_tables_mutex);
	m_map_serial++;
	return m_map.exchange(map);
}

bool Game::ReadMapTables(const map_data_t& data, const std::function<void()>& read) const {
	std::lock_guard guard(m_map_tables_mutex);
	if (data.map_serial != m_map_serial) {
		return false;
	}
	read();
	return true;
}

void Game::InitializeMap() {
	const uint64_t init_serial = m_init_serial.load();
	map::Map* map = nullptr;
	RunExclusive([&]() {
		backend::State* state = m_state.load();
		connection::Connection* connection = state ? state->GetConnection() : nullptr;
		if (!IsMaster()) {
			if (slot::Slot* slot = GetSlot()) {
				slot->SetPlayerFlag(slot::Slot::PF_GAME_INITIALIZED);
				if (connection) {
					connection->UpdateSlot(m_slot_num.load(), slot, true);
				}
			}
		}
		map = GetPendingMap();
		if (!map) {
			// A client's map, read from the host's snapshot in script work.
			map = m_map.load();
		}
		if (!map) {
			InitFailed(map::Map::GetErrorString(map::MR_UNKNOWN_ERROR));
		}
	});
	if (!map) {
		return;
	}
	map::map_result_t code = map::MR_OK;
	std::string error;
	const auto initialize = [&]() {
		try {
			const MapWork work(this);
			const Random::Hold hold(m_random);
			code = map->Initialize(m_init_cancel);
		}
		catch (const std::exception& e) {
			// Tiles from a file or a host can hold values the passes refuse
			// (a moisture above 3 and the like): that game fails, not the
			// program.
			error = std::string("Map initialization failed: ") + e.what();
		}
	};
	// A map made aside is initialised while scripts run on; one that scripts
	// may see already is initialised while none runs.
	if (map == GetPendingMap()) {
		initialize();
	}
	else {
		RunExclusive(initialize);
	}
	if (!error.empty()) {
		Log(error);
		InitFailed(error);
		return;
	}
	if (code != map::MR_OK) {
		InitFailed(map::Map::GetErrorString(code));
		return;
	}
	if (m_init_cancel.load()) {
		InitFailed(map::Map::GetErrorString(map::MR_CANCELED));
		return;
	}
	RunExclusive([&]() {
		backend::State* state = m_state.load();
		if (!state || init_serial != m_init_serial.load() || (GetPendingMap() != map && m_map.load() != map)) {
			// Reset meanwhile, which took the map too.
			return;
		}
		connection::Connection* connection = state->GetConnection();
		{
			std::lock_guard guard(m_pending_map_mutex);
			if (m_pending_map == map) {
				m_pending_map = nullptr;
			}
		}
		if (map::Map* old = ReplaceMap(map); old && old != map) {
			Log("Destroying old map state");
			if (auto* um = GetUM()) {
				um->DropUnits();
			}
			if (auto* bm = GetBM()) {
				bm->DropBases();
			}
			DeleteMap(old);
		}
		delete m_map_data;
		m_map_data = new map_data_t();
		m_map_data->map_width = map->GetWidth();
		m_map_data->map_height = map->GetHeight();
		m_map_data->terrain_texture = map->GetTerrainTexture();
		m_map_data->terrain_mesh = map->GetTerrainMesh();
		m_map_data->terrain_data_mesh = map->GetTerrainDataMesh();
		m_map_data->sprite_actors = &map->GetSpriteActors();
		m_map_data->sprite_instances = &map->GetSpriteInstances();
		m_map_data->sprite_instances_to_remove = &map->GetSpriteInstancesToRemove();
		m_map_data->tiles = &map->GetTiles()->GetVector();
		m_map_data->tile_states = &map->GetMapState()->GetTileStates();
		{
			std::lock_guard guard(m_map_tables_mutex);
			m_map_data->map_serial = m_map_serial;
		}
		if (slot::Slot* slot = GetSlot()) {
			slot->SetPlayerFlag(slot::Slot::PF_GAME_SYNCED);
			if (connection) {
				connection->UpdateSlot(m_slot_num.load(), slot, true);
			}
		}
		{
			FrontendRequest request(FrontendRequest::FR_FACTION_DEFINE);
			request.data.faction_define.factions = new FrontendRequest::factions_t();
			for (const auto* faction : state->GetFM()->GetAll()) {
				request.data.faction_define.factions->push_back(*faction);
			}
			AddFrontendRequest(request);
		}
		{
			FrontendRequest request(FrontendRequest::FR_SLOT_DEFINE);
			request.data.slot_define.slotdefs = new FrontendRequest::slotdefs_t();
			for (uint64_t i = 0; i < state->slots->GetCount(); i++) {
				slot::Slot* slot = state->slots->GetSlot(i);
				Player* player = slot->GetPlayer();
				if (slot->GetState() == slot::Slot::SS_PLAYER && player) {
					request.data.slot_define.slotdefs->push_back(
						{ i, player->GetFaction() ? player->GetFaction()->id : std::string() });
				}
			}
			AddFrontendRequest(request);
		}
		HideLoader();
		m_game_state.store(GS_STARTING);
		state->WithOSK(this, [this, state, init_serial](gc::Space* space, osk::context::Context* ctx,
								 const osk::si_t& si, osk::ExecutionPointer& ep) {
			if (init_serial != m_init_serial.load() || IsInitializationFailing()) {
				// Reset, or failing, before the script context got here.
				return;
			}
			if (state->IsMaster()) {
				if (!RunInitStep(init_serial, [&]() { TriggerGameEvent("create_world"); })) {
					return;
				}
				if (!InitComplete(space, ctx, si, ep) || m_game_state.load() != GS_RUNNING) {
					return;
				}
				RunReported([&]() { FirstTurn(space, ctx, si, ep); });
			}
			else if (!InitComplete(space, ctx, si, ep)) {
				return;
			}
			if (m_game_state.load() == GS_RUNNING) {
				ProcessEvents();
				RunReported([this]() { CheckTurnComplete(); });
			}
		});
	});
}

bool Game::InitComplete(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	const uint64_t init_serial = m_init_serial.load();
	if (!RunInitStep(init_serial, [&]() { TriggerGameEvent("start"); })) {
		return false;
	}
	m_game_state.store(GS_RUNNING);
	// Units first, as the snapshot and the scripts queued them. A failing
	// handler fails the start as one of "start" does, once both queues are
	// spawned (the first error counts), so no queued unit or base is left.
	bool spawned = true;
	if (auto* um = GetUM()) {
		spawned = RunInitStep(init_serial, [&]() { um->SpawnQueuedUnits(space, ctx, si, ep); });
	}
	if (auto* bm = GetBM()) {
		spawned = RunInitStep(init_serial, [&]() { bm->SpawnQueuedBases(space, ctx, si, ep); }) && spawned;
	}
	if (!spawned) {
		return false;
	}
	if (m_state && m_state.load()->IsSlave()) {
		QueueKeptEventsAfterSnapshot(space, ctx, si, ep);
	}
	if (m_state && m_state.load()->GetConnection()) {
		m_state.load()->GetConnection()->IfServer([](connection::Server* server) {
			server->SetGameState(connection::Connection::GS_RUNNING);
		});
	}
	if (init_serial == m_init_serial.load()) {
		m_start_complete.store(true);
	}
	return true;
}

void Game::InitFailed(const std::string& error) {
	// The reset deletes the map and the state is unlinked: no script reads
	// either meanwhile.
	RunExclusive([this, &error]() {
		backend::State* state = m_state.load();
		if (state && state->GetConnection()) {
			state->GetConnection()->Disconnect("Failed to initialize game");
		}
		// Posted before the reset clears the handlers in the same queue, so
		// the handlers see it whichever thread owns the space.
		if (state) {
			state->WithOSK(this,
				[this, state, error](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
					RunReported([&]() {
						state->TriggerObject(this, "error",
							[this, error](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
								osk::ExecutionPointer& ep, std::map<std::string, osk::Value*>& args) {
								args.emplace("game", Wrap(space, ctx, si, ep));
								args.emplace("error", new osk::value::String(space, error));
							});
					});
				});
		}
		// In single-threaded runs the handlers have run by now; their errors
		// and those of the failed start's steps have no view to go to.
		MoveQueuedErrorsToPopup();
		ResetGame();
		m_state.store(nullptr);
		SetInitializationError(error);
		// After the reset, which empties the queue: the view must still hide
		// its loader.
		HideLoader();
	});
}

void Game::QueueEvent(event::Event* event) {
	std::lock_guard guard(m_unprocessed_events_mutex);
	m_unprocessed_events.push_back(event);
}

void Game::QueueEventBeforeSnapshot(event::Event* event) {
	std::lock_guard guard(m_unprocessed_events_mutex);
	m_events_before_snapshot.push_back(event);
}

void Game::KeepFacilityEvent(const std::string& id) {
	if (!m_applying_event || !IsMaster()) {
		return;
	}
	std::lock_guard guard(m_facility_events_mutex);
	if (m_facility_event_keys.count(id)) {
		return;
	}
	// An event that defines many facilities is written and kept once: each
	// copy would define them all again on a joining client.
	auto kept = m_facility_events.find(m_applying_kept);
	if (kept == m_facility_events.end()) {
		m_applying_kept = ++m_last_facility_event_key;
		kept = m_facility_events.emplace(m_applying_kept, kept_event_t{ m_applying_event->Serialize().ToString() })
				   .first;
	}
	kept->second.defined++;
	m_facility_event_keys.emplace(id, m_applying_kept);
}

void Game::DropFacilityEvent(const std::string& id) {
	std::lock_guard guard(m_facility_events_mutex);
	const auto key = m_facility_event_keys.find(id);
	if (key == m_facility_event_keys.end()) {
		return;
	}
	const auto kept = m_facility_events.find(key->second);
	m_facility_event_keys.erase(key);
	if (kept != m_facility_events.end() && --kept->second.defined == 0) {
		m_facility_events.erase(kept);
	}
}

void Game::QueueEventAfterSnapshot(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep, const std::string& packed) {
	{
		std::lock_guard guard(m_unprocessed_events_mutex);
		if (m_game_state.load() != GS_RUNNING) {
			m_events_after_snapshot.push_back(packed);
			return;
		}
	}
	types::Buffer buffer(packed);
	QueueEvent(event::Event::Unserialize(this, event::Event::EO_SERVER, space, ctx, si, ep, &buffer));
}

void Game::QueueKeptEventsAfterSnapshot(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	std::vector<std::string> kept;
	{
		std::lock_guard guard(m_unprocessed_events_mutex);
		kept.swap(m_events_after_snapshot);
	}
	for (const auto& packed : kept) {
		try {
			types::Buffer buffer(packed);
			QueueEvent(event::Event::Unserialize(this, event::Event::EO_SERVER, space, ctx, si, ep, &buffer));
		}
		catch (const std::exception& e) {
			// The host's bytes that do not read end the connection, as any
			// it sends.
			HostProtocolError(e.what());
			return;
		}
	}
}

std::vector<std::string> Game::GetEventsAfterSnapshot() {
	std::lock_guard guard(m_unprocessed_events_mutex);
	return m_events_after_snapshot;
}

void Game::HostProtocolError(const std::string& text) {
	Log("Network protocol error: " + text);
	if (connection::Connection* connection = m_state ? m_state.load()->GetConnection() : nullptr) {
		connection->Disconnect("Network protocol error");
	}
}

std::shared_ptr<const std::vector<std::string>> Game::GetDownloadCatchUp() const {
	std::lock_guard guard(m_download_catch_up_mutex);
	return m_download_catch_up;
}

std::vector<std::string> Game::PackCatchUp(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (!m_state) {
		return {};
	}
	const std::vector<std::string> parts = CatchUpParts::Split(JoinCatchUp::Write(m_state, GetBM()));
	std::vector<std::string> packed;
	packed.reserve(parts.size());
	for (size_t i = 0; i < parts.size(); i++) {
		const event::Event::data_t data = {
			{ JoinCatchUp::DATA_KEY, new osk::value::String(space, parts[i]) },
			{ JoinCatchUp::REST_KEY, new osk::value::Int(space, static_cast<int64_t>(parts.size() - 1 - i)) },
		};
		const auto* event = new event::Event(this, event::Event::EO_LOCAL, 0, space, ctx, si, ep,
			JoinCatchUp::EVENT_NAME, data, JoinCatchUp::EVENT_NAME);
		packed.push_back(event->Serialize().ToString());
	}
	return packed;
}

void Game::ApplyCatchUpPart(const event::Event* event, backend::State* state, gc::Space* space,
	osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	std::string bytes;
	try {
		const auto& data = event->GetData();
		const auto part = data.find(JoinCatchUp::DATA_KEY);
		const auto rest = data.find(JoinCatchUp::REST_KEY);
		if (part == data.end() || !part->second || part->second->Deref()->type != osk::Value::T_STRING ||
			rest == data.end() || !rest->second || rest->second->Deref()->type != osk::Value::T_INT) {
			throw std::runtime_error("catch-up event without its data");
		}
		const int64_t left = static_cast<const osk::value::Int*>(rest->second->Deref())->value;
		const std::string& text = static_cast<const osk::value::String*>(part->second->Deref())->Text();
		if (!m_catch_up_parts.Add(left, text)) {
			return;
		}
		bytes = m_catch_up_parts.Take();
	}
	catch (const std::runtime_error& e) {
		// The parts are the host's framing, not the world: one that does not
		// fit is the host breaking the protocol, and no world is built from
		// what came before it.
		HostProtocolError(e.what());
		return;
	}
	try {
		WithRW([&]() { JoinCatchUp::Apply(state, GetBM(), bytes, space, ctx, si, ep); });
	}
	catch (const osk::Exception&) {
		// A handler of this side's scripts failed: the step's error.
		throw;
	}
	catch (const std::runtime_error& e) {
		// The host's world does not read, or names what its snapshot never
		// gave: this side cannot hold the host's world.
		HostProtocolError(e.what());
	}
}

std::vector<std::string> Game::GetFacilityEvents() const {
	std::vector<std::string> events;
	std::lock_guard guard(m_facility_events_mutex);
	events.reserve(m_facility_events.size());
	for (const auto& kept : m_facility_events) {
		events.push_back(kept.second.serialized);
	}
	return events;
}

void Game::QueueEventResponse(const std::string& event_id, const bool result, osk::Value* resolved) {
	std::lock_guard guard(m_event_responses_mutex);
	m_event_responses.push_back({ event_id, result, resolved });
}

void Game::ClearEventHandlers() {
	std::lock_guard guard(m_event_handlers_mutex);
	m_event_handlers.clear();
}

void Game::WithRW(const std::function<void()>& f) {
	struct guard_t {
		std::atomic<size_t>& counter;
		~guard_t() { counter.fetch_sub(1); }
	};
	m_rw_counter.fetch_add(1);
	const guard_t guard{ m_rw_counter };
	f();
}

void Game::CheckRW(osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) const {
	if (m_rw_counter.load() == 0) {
		throw osk::Exception(osk::EC_GAME, READ_ONLY, ctx, si, ep);
	}
}

void Game::CheckRW(gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) const {
	CheckRW(ctx, si, ep);
}

// Events.

event::EventHandler* Game::FindHandler(const std::string& name) {
	std::lock_guard guard(m_event_handlers_mutex);
	const auto it = m_event_handlers.find(name);
	return it == m_event_handlers.end() ? nullptr : it->second;
}

void Game::AddEvent(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::string& name, const std::map<std::string, osk::Value*>& data) {
	if (!FindHandler(name)) {
		return;
	}
	QueueEvent(new event::Event(this, event::Event::EO_LOCAL, m_slot_num, space, ctx, si, ep, name, data, ""));
}

void Game::RegisterEvent(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::vector<osk::Value*>& args) {
	osk::ExpectArgs(args, 2, ctx, si, ep);
	const std::string name =
		static_cast<osk::value::String*>(osk::ExpectArgType(args, 0, osk::Value::T_STRING, ctx, si, ep))->Text();
	if (FindHandler(name)) {
		throw osk::Exception(osk::EC_UNNAMED_1, "Event already registered: " + name, ctx, si, ep);
	}
	auto* handler_object =
		static_cast<osk::value::Object*>(osk::ExpectArgType(args, 1, osk::Value::T_OBJECT, ctx, si, ep));
	const auto step = [&](const std::string& key, const bool optional) -> osk::Value* {
		const auto it = handler_object->GetProperties().find(key);
		osk::Value* value = it == handler_object->GetProperties().end() ? nullptr : it->second;
		if (!value && optional) {
			return nullptr;
		}
		if (!value || value->type != osk::Value::T_CALLABLE) {
			throw osk::Exception(osk::EC_UNNAMED_1, "Event handler does not provide " + key + " method", ctx, si, ep);
		}
		return value;
	};
	osk::Value* validate = step("validate", false);
	osk::Value* resolve = step("resolve", true);
	osk::Value* apply = step("apply", false);
	osk::Value* rollback = step("rollback", false);
	auto* handler = new event::EventHandler(space, name, validate, resolve, apply, rollback);
	std::lock_guard guard(m_event_handlers_mutex);
	m_event_handlers.emplace(name, handler);
}

void Game::MakeEvent(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::vector<osk::Value*>& args) {
	osk::ExpectArgs(args, 2, ctx, si, ep);
	const std::string name =
		static_cast<osk::value::String*>(osk::ExpectArgType(args, 0, osk::Value::T_STRING, ctx, si, ep))->Text();
	if (!FindHandler(name)) {
		throw osk::Exception(osk::EC_UNNAMED_1, "Unknown event: " + name, ctx, si, ep);
	}
	auto* data = static_cast<osk::value::Object*>(osk::ExpectArgType(args, 1, osk::Value::T_OBJECT, ctx, si, ep));
	if (!data->GetObjectClass().empty()) {
		throw osk::Exception(osk::EC_GAME,
			"Invalid event data - expected: primitive object, found: " + data->GetObjectClass(), ctx, si, ep);
	}
	QueueEvent(new event::Event(
		this, event::Event::EO_LOCAL, m_slot_num, space, ctx, si, ep, name, data->GetProperties(), ""));
}

namespace {

// A step's argument object: a plain object made from the event's arguments.
osk::value::Object* StepArgs(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep, const event::Event* event) {
	return new osk::value::Object(space, ctx, si, ep, event->GetArgs());
}

}  // namespace

void Game::ProcessEvents() {
	{
		std::lock_guard guard(m_unprocessed_events_mutex);
		if (m_unprocessed_events.empty()) {
			return;
		}
	}
	if (!m_state) {
		return;
	}
	backend::State* state = m_state;
	// The batch is taken when the work runs, so queued events stay in the
	// marked queue while the work waits for the space's owner.
	state->WithOSK(this, [this, state](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							 osk::ExecutionPointer& ep) {
		const state_t game_state = m_game_state.load();
		if (state->IsSlave() && game_state != GS_NONE && game_state != GS_RUNNING) {
			// What the host relays while this client takes its world in is
			// newer than that world: it waits until the game runs.
			return;
		}
		std::vector<event::Event*> batch;
		{
			std::lock_guard guard(m_unprocessed_events_mutex);
			batch.swap(m_unprocessed_events);
		}
		if (IsInitializationFailing()) {
			// The game thread has not reset the failed game yet; its events
			// must not change the world meanwhile.
			Log("Events of a failed initialization dropped: " + std::to_string(batch.size()));
			return;
		}
		ProcessBatch(batch, state, space, ctx, si, ep);
	});
}

void Game::ProcessBatch(const std::vector<event::Event*>& batch, backend::State* state, gc::Space* space,
	osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	for (size_t i = 0; i < batch.size(); i++) {
		event::Event* event = batch[i];
		try {
			if (event->GetEventName() == JoinCatchUp::EVENT_NAME && event->GetOrigin() == event::Event::EO_SERVER &&
				!state->IsMaster()) {
				ApplyCatchUpPart(event, state, space, ctx, si, ep);
				continue;
			}
			osk::value::Object* args_object = StepArgs(space, ctx, si, ep, event);
			const std::vector<osk::Value*> args = { args_object };
			event::EventHandler* handler = FindHandler(event->GetEventName());
			connection::Connection* connection = state->GetConnection();
			// What another seat sent is the host's to judge: a check that
			// fails on its data refuses the event, as a refusal text does,
			// rather than failing a step of the host's game.
			const bool from_peer = state->IsMaster() && event->GetOrigin() == event::Event::EO_CLIENT;
			const auto refuse = [&](const std::string& reason) {
				Log("Event rejected: " + reason);
				if (connection && from_peer) {
					connection->IfServer([event](connection::Server* server) {
						server->SendGameEventResponse(event->GetCaller(), event->GetEventId(), false, nullptr);
					});
				}
			};
			const auto judged = [&](const std::function<void()>& step) {
				if (!from_peer) {
					step();
					return true;
				}
				try {
					step();
					return true;
				}
				catch (const osk::Exception& e) {
					refuse(e.reason);
				}
				catch (const std::runtime_error& e) {
					refuse(e.what());
				}
				return false;
			};
			std::string reason;
			if (!handler) {
				reason = "Unknown event: " + event->GetEventName();
			}
			else if (!judged([&]() {
						 if (std::string* refused = handler->Validate(space, ctx, si, ep, args)) {
							 reason = *refused;
							 delete refused;
						 }
					 })) {
				continue;
			}
			if (!reason.empty()) {
				refuse(reason);
				continue;
			}
			if (state->IsMaster()) {
				osk::Value* resolved = nullptr;
				if (handler->HasResolve() &&
					!judged([&]() { resolved = handler->Resolve(space, ctx, si, ep, args); })) {
					continue;
				}
				if (resolved) {
					event->SetResolved(resolved);
					args_object->Assign("resolved", resolved);
				}
				if (connection) {
					if (from_peer) {
						connection->IfServer([event, resolved](connection::Server* server) {
							server->SendGameEventResponse(event->GetCaller(), event->GetEventId(), true, resolved);
						});
					}
					connection->SendGameEvent(event);
				}
				osk::Value* applied = nullptr;
				m_applying_event = event;
				m_applying_kept = 0;
				try {
					WithRW([&]() { applied = handler->Apply(space, ctx, si, ep, args); });
				}
				catch (...) {
					m_applying_event = nullptr;
					throw;
				}
				m_applying_event = nullptr;
				if (applied) {
					args_object->Assign("applied", applied);
				}
				continue;
			}
			const bool own = event->GetOrigin() == event::Event::EO_LOCAL;
			osk::Value* applied = nullptr;
			if (!(handler->HasResolve() && own)) {
				if (handler->HasResolve() && event->GetResolved()) {
					args_object->Assign("resolved", event->GetResolved());
				}
				WithRW([&]() { applied = handler->Apply(space, ctx, si, ep, args); });
				if (applied) {
					args_object->Assign("applied", applied);
				}
			}
			if (own) {
				std::lock_guard guard(m_unconfirmed_events_mutex);
				m_unconfirmed_events.emplace(event->GetEventId(), unconfirmed_event_t{ event, applied });
				if (connection) {
					connection->SendGameEvent(event);
				}
			}
		}
		catch (const osk::Exception& e) {
			// A failing step ends its event, not the batch or the game: the
			// view shows the error and the next events are processed.
			ReportReplayable(e);
		}
		catch (const std::runtime_error& e) {
			ReportReplayable(e);
		}
	}
}

template <typename E>
void Game::ReportReplayable(const E& error) {
	if (!m_replaying_kept) {
		ReportError(error);
		return;
	}
	// The host's step went well; this side replays it in a world that is
	// not yet the host's (the first forms of definitions the host made
	// again, none of the snapshot's), and the snapshot and the catch-up
	// bring what it defines.
	Log(std::string("Replayed event failed: ") + error.what());
}

void Game::ProcessEventResponse(const event_response_t& response, const unconfirmed_event_t* found) {
	if (!found) {
		Log("WARNING: answer for unknown event " + response.event_id + " ignored");
		return;
	}
	const unconfirmed_event_t entry = *found;
	bool apply = false;
	bool rollback = false;
	if (IsSlave()) {
		if (!entry.applied && FindHandler(entry.event->GetEventName()) &&
			FindHandler(entry.event->GetEventName())->HasResolve()) {
			apply = response.result;
		}
		else {
			// Applied at once: a refusal undoes it, an acceptance keeps it.
			rollback = !response.result;
		}
	}
	else if (IsMaster()) {
		rollback = !response.result;
	}
	else {
		apply = response.result;
	}
	if (apply || rollback) {
		m_state.load()->WithOSK(this, [this, entry, response, apply](gc::Space* space, osk::context::Context* ctx,
								   const osk::si_t& si, osk::ExecutionPointer& ep) {
			RunReported([&]() { ApplyAnswer(entry, response, apply, space, ctx, si, ep); });
		});
	}
}

void Game::ApplyAnswer(const unconfirmed_event_t& entry, const event_response_t& response, const bool apply,
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	osk::value::Object* args_object = StepArgs(space, ctx, si, ep, entry.event);
	const std::vector<osk::Value*> args = { args_object };
	event::EventHandler* handler = FindHandler(entry.event->GetEventName());
	const std::string& name = entry.event->GetEventName();
	if (apply) {
		if (response.resolved) {
			args_object->Assign("resolved", response.resolved);
		}
		if (!handler) {
			Log("WARNING: tried to apply event '" + name + ", but found no handler");
			return;
		}
		WithRW([&]() { handler->Apply(space, ctx, si, ep, args); });
		return;
	}
	if (entry.applied) {
		args_object->Assign("applied", entry.applied);
	}
	if (!handler) {
		Log("WARNING: tried to rollback event '" + name + ", but found no handler");
		return;
	}
	WithRW([&]() { handler->Rollback(space, ctx, si, ep, args); });
}

void Game::ProcessEventResponses() {
	// Answers and their entries leave their tables before any step runs and
	// stay marked meanwhile: a step may collect, and the collector's marking
	// takes the tables' mutexes after the interpreter's, so no table mutex is
	// held while a step runs.
	std::vector<event_response_t> responses;
	{
		std::lock_guard guard(m_event_responses_mutex);
		responses.swap(m_event_responses);
	}
	if (!responses.empty()) {
		{
			std::lock_guard guard(m_answering_mutex);
			m_answering_responses = responses;
		}
		for (const auto& response : responses) {
			unconfirmed_event_t entry = {};
			bool found = false;
			{
				std::lock_guard guard(m_unconfirmed_events_mutex);
				const auto it = m_unconfirmed_events.find(response.event_id);
				if (it != m_unconfirmed_events.end()) {
					entry = it->second;
					found = true;
					std::lock_guard answering(m_answering_mutex);
					m_answering_entries.push_back(entry);
					m_unconfirmed_events.erase(it);
				}
			}
			try {
				ProcessEventResponse(response, found ? &entry : nullptr);
			}
			catch (const osk::Exception& e) {
				ReportError(e);
			}
			catch (const std::runtime_error& e) {
				ReportError(e);
			}
		}
		std::lock_guard guard(m_answering_mutex);
		m_answering_responses.clear();
		m_answering_entries.clear();
	}
	ProcessEvents();
}

// Connection.

void Game::InstallConnectionCallbacks(connection::Connection* connection) {
	connection->ResetHandlers();
	connection->IfServer([this](connection::Server* server) {
		server->m_on_flags_update = [this, server](size_t, slot::Slot* slot, uint8_t old_flags, uint8_t new_flags) {
			if (!(old_flags & slot::Slot::PF_GAME_SYNCED) && (new_flags & slot::Slot::PF_GAME_SYNCED) &&
				slot->GetPlayer() && server->TakeJoinAnnouncement(slot->GetIndex())) {
				const std::string text = slot->GetPlayer()->GetDisplayName() + " joined the game.";
				Log(text);
				server->GlobalMessage(text);
			}
		};
		server->m_on_download_request = [this]() { return BuildDownloadSnapshot(); };
		server->m_on_download_events = [this]() { return GetFacilityEvents(); };
		server->m_on_download_catch_up = [this]() { return GetDownloadCatchUp(); };
		server->SetGameState(connection::Connection::GS_INITIALIZING);
	});
	connection->IfClient([this](connection::Client* client) {
		client->m_on_disconnect = [this]() {
			Log("Connection lost");
			if (m_state) {
				m_state.load()->DetachConnection();
			}
			const state_t state = m_game_state.load();
			if (state == GS_RUNNING) {
				Quit("Lost connection to server");
				return;
			}
			SetInitializationError("Lost connection to server");
			if (state != GS_NONE) {
				// Without its host the game cannot start: its steps still
				// queued would run it as the master, on seats that go with
				// the connection. It fails on the game thread's next check,
				// outside this poll, which may run inside map work.
				FailInitialization(m_init_serial.load(), "Lost connection to server");
			}
		};
		client->m_on_error = [this](const std::string& text) {
			SetInitializationError(text);
			return true;
		};
	});
	connection->m_on_message = [this](const std::string& text) { Message(text); };
}

void Game::ClientStart(connection::Client* client) {
	SetLoaderText("Waiting for server");
	if (client->GetGameState() == connection::Connection::GS_RUNNING) {
		BeginDownload(client);
		return;
	}
	client->m_on_game_state_change = [this, client](connection::Connection::game_state_t state) {
		if (state == connection::Connection::GS_INITIALIZING) {
			return;
		}
		if (state == connection::Connection::GS_RUNNING) {
			BeginDownload(client);
			return;
		}
		throw std::runtime_error("unexpected game state: " + std::to_string(static_cast<uint32_t>(state)));
	};
}

void Game::BeginDownload(connection::Client* client) {
	SetLoaderText("Downloading world snapshot");
	client->m_on_download_progress = [this](float progress) {
		SetLoaderText("Downloading world snapshot:  " +
					  std::to_string(static_cast<long long>(std::lround(progress * 100.0f))) + "%");
	};
	client->m_on_download_complete = [this, client](const std::string& snapshot) {
		Game* const game = this;
		connection::Client* const connection = client;
		connection->m_on_download_progress = nullptr;
		// This callable goes here: nothing it captured is used below.
		connection->m_on_download_complete = nullptr;
		game->UnpackSnapshot(snapshot);
	};
	client->RequestDownload();
}

void Game::UnpackSnapshot(const std::string& snapshot) {
	Log("Unpacking world snapshot");
	WithOSK([this, snapshot](
				gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
		// The connection is fetched again: it may have ended, and been
		// dropped by the state, before this work ran.
		connection::Connection* connection = m_state ? m_state.load()->GetConnection() : nullptr;
		if (!connection) {
			Log("Connection gone before the world snapshot was unpacked");
			return;
		}
		connection->IfClient([&](connection::Client* client) {
			RunReported([&]() { UnserializeSnapshot(snapshot, client, space, ctx, si, ep); });
		});
	});
}

std::string Game::BuildDownloadSnapshot() {
	// The poll that asks for it runs as exclusive work of the space already
	// (nested, this just runs): the world holds still while it is written,
	// and nothing waits for the scripts' thread, which may itself be waiting
	// for this one.
	std::string snapshot;
	auto catch_up = std::make_shared<std::vector<std::string>>();
	RunExclusive([&]() {
		try {
			snapshot = SerializeSnapshot();
			backend::State* state = m_state.load();
			gc::Space* space = state ? state->GetGCSpace() : nullptr;
			if (space) {
				// Made at the same moment: what it tells is the snapshot's.
				const osk::si_t si;
				osk::ExecutionPointer ep;
				*catch_up = PackCatchUp(space, state->GetContext(), si, ep);
			}
		}
		catch (const std::exception& e) {
			// The client then gets an empty snapshot, which it refuses.
			Log(std::string("WARNING: failed to build world snapshot: ") + e.what());
			snapshot.clear();
			catch_up->clear();
		}
	});
	std::lock_guard guard(m_download_catch_up_mutex);
	m_download_catch_up = std::move(catch_up);
	return snapshot;
}

std::string Game::SerializeSnapshot() {
	if (!m_map) {
		return "";
	}
	Log("Preparing snapshot for download");
	types::Buffer buffer;
	m_map.load()->SerializeTiles(&buffer);
	// A manager the script context has not made yet writes an empty
	// section, which the reader skips.
	const auto section = [&buffer](const auto* manager) {
		types::Buffer bytes;
		if (manager) {
			manager->Serialize(bytes);
		}
		buffer.WriteString(bytes.ToString());
	};
	section(GetRM());
	section(GetUM());
	section(GetBM());
	section(GetAM());
	Log("Sending turn ID: " + std::to_string(m_current_turn.GetId()));
	buffer.WriteInt(static_cast<int64_t>(m_current_turn.GetId()));
	return buffer.ToString();
}

void Game::UnserializeSnapshot(const std::string& snapshot, connection::Client* client, gc::Space* space,
	osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	// What the host sent ahead of the snapshot (the definitions the snapshot
	// does not carry) belongs to the world it describes.
	std::vector<event::Event*> before;
	{
		std::lock_guard guard(m_unprocessed_events_mutex);
		before.swap(m_events_before_snapshot);
	}
	if (!before.empty() && m_state) {
		m_replaying_kept = true;
		const struct replaying_t {
			bool& flag;
			~replaying_t() { flag = false; }
		} replaying{ m_replaying_kept };
		ProcessBatch(before, m_state, space, ctx, si, ep);
	}
	if (!ReadSnapshot(snapshot, space, ctx, si, ep)) {
		client->Disconnect("Snapshot format mismatch");
	}
}

bool Game::ReadSnapshot(const std::string& snapshot) {
	const osk::si_t si;
	osk::ExecutionPointer ep;
	return ReadSnapshot(snapshot, nullptr, nullptr, si, ep);
}

bool Game::ReadSnapshot(const std::string& snapshot, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep) {
	types::Buffer buffer(snapshot);
	if (map::Map* old = ReplaceMap(nullptr)) {
		if (auto* um = GetUM()) {
			um->DropUnits();
		}
		if (auto* bm = GetBM()) {
			bm->DropBases();
		}
		DeleteMap(old);
	}
	ReplaceMap(new map::Map(this));
	map::map_result_t code = map::MR_INVALID_FILE_FORMAT;
	int64_t turn_id = 0;
	try {
		types::Buffer tiles(buffer.ReadString());
		code = m_map.load()->UnserializeTiles(&tiles);
		if (code == map::MR_OK) {
			// Each section is read into its manager, in the order written; an
			// empty one comes from a host that had no such manager.
			const bool script_context = space != nullptr;
			const auto section = [&](const auto& read) {
				const std::string bytes = buffer.ReadString();
				if (script_context && !bytes.empty()) {
					types::Buffer section_buffer(bytes);
					read(section_buffer);
				}
			};
			section([this](types::Buffer& bytes) {
				if (auto* rm = GetRM()) {
					rm->Unserialize(bytes);
				}
			});
			section([&](types::Buffer& bytes) {
				if (auto* um = GetUM()) {
					um->Unserialize(space, ctx, si, ep, bytes);
				}
			});
			section([&](types::Buffer& bytes) {
				if (auto* bm = GetBM()) {
					bm->Unserialize(space, ctx, si, ep, bytes);
				}
			});
			section([this](types::Buffer& bytes) {
				if (auto* am = GetAM()) {
					am->Unserialize(bytes);
				}
			});
			turn_id = buffer.ReadInt();
		}
	}
	catch (const std::exception& e) {
		// The host's bytes are checked like any peer's: a broken snapshot is
		// a format mismatch, not a crash.
		Log(std::string("snapshot refused: ") + e.what());
		code = map::MR_INVALID_FILE_FORMAT;
	}
	if (code == map::MR_OK && turn_id < 0) {
		code = map::MR_INVALID_FILE_FORMAT;
	}
	if (code != map::MR_OK) {
		Log("WARNING: failed to unpack world snapshot (code=" + std::to_string(static_cast<int>(code)) + ")");
		return false;
	}
	if (turn_id > 0) {
		Log("Received turn ID: " + std::to_string(turn_id));
		AdvanceTurn(static_cast<size_t>(turn_id));
	}
	m_game_state.store(GS_INITIALIZED);
	return true;
}

void Game::GetReachableObjects(gc::Reachable& reachable) {
	osk::GCWrappable::GetReachableObjects(reachable);
	// Visit skips null and what is marked already.
	reachable.Visit(GetTM());
	reachable.Visit(GetRM());
	reachable.Visit(GetUM());
	reachable.Visit(GetBM());
	reachable.Visit(GetAM());
	reachable.Visit(m_map.load());
	{
		std::lock_guard guard(m_pending_map_mutex);
		reachable.Visit(m_pending_map);
	}
	{
		std::lock_guard guard(m_unprocessed_events_mutex);
		for (auto* event : m_unprocessed_events) {
			reachable.Visit(event);
		}
		for (auto* event : m_events_before_snapshot) {
			reachable.Visit(event);
		}
	}
	{
		std::lock_guard guard(m_event_handlers_mutex);
		for (const auto& it : m_event_handlers) {
			reachable.Visit(it.second);
		}
	}
	{
		std::lock_guard guard(m_unconfirmed_events_mutex);
		for (const auto& it : m_unconfirmed_events) {
			reachable.Visit(it.second.event);
			reachable.Visit(it.second.applied);
		}
	}
	{
		std::lock_guard guard(m_event_responses_mutex);
		for (const auto& it : m_event_responses) {
			reachable.Visit(it.resolved);
		}
	}
	{
		std::lock_guard guard(m_answering_mutex);
		for (const auto& it : m_answering_responses) {
			reachable.Visit(it.resolved);
		}
		for (const auto& it : m_answering_entries) {
			reachable.Visit(it.event);
			reachable.Visit(it.applied);
		}
	}
}

}  // namespace backend
}  // namespace game
