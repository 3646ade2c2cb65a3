#include "game/backend/Game.h"

#include <cmath>
#include <utility>

#include "config/Config.h"
#include "engine/Engine.h"
#include "game/BackendRequest.h"
#include "game/backend/Player.h"
#include "game/backend/Random.h"
#include "game/backend/State.h"
#include "game/backend/connection/Client.h"
#include "game/backend/connection/Connection.h"
#include "game/backend/connection/Server.h"
// The event record is built beside the game module; until it is in, events
// are refused rather than half handled.
#if __has_include("game/backend/event/Event.h")
#include "game/backend/event/Event.h"
#define TORVIN_GAME_EVENTS 1
#endif
#include "game/backend/event/EventHandler.h"
#include "game/backend/faction/Faction.h"
#include "game/backend/faction/FactionManager.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/MapState.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileState.h"
#include "game/backend/map/tile/Tiles.h"
#include "types/Buffer.h"
#include "types/mesh/Data.h"
#include "types/mesh/Render.h"
#include "types/texture/Texture.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "gc/Reachable.h"
#include "gc/Space.h"
#include "osk/Bindings.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/Types.h"
#include "osk/callable/Native.h"
#include "osk/value/Array.h"
#include "osk/value/Bool.h"
#include "osk/value/Callable.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"

namespace game {
namespace backend {

namespace {

const std::string GAME = "Game";
const std::string READ_ONLY = "Game state is read-only. Try using events?";

FrontendRequest TextRequest(const FrontendRequest::request_type_t type, const std::string& text) {
	FrontendRequest request(type);
	// Every text-carrying type keeps its text in the first field.
	request.data.loader_text.text = new std::string(text);
	return request;
}

}  // namespace

Game::Game()
	: common::MTModule<MT_Request, MT_Response>(), osk::GCWrappable(nullptr) {}

Game::~Game() {
	// Stop releases everything; this is for a module that never ran.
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
	delete m_random;
	m_random = new Random(this, 0);
	const auto* config = g_engine ? g_engine->GetConfig() : nullptr;
	if (config && config->HasLaunchFlag(config::Config::LF_QUICKSTART_SEED)) {
		m_random->SetState(config->GetQuickstartSeed());
	}
}

void Game::Stop() {
	Log("Stopping thread");
	// Unlinked first, so the reset neither tells the state nor touches the
	// connection.
	m_state = nullptr;
	ResetGame();
	m_tm = nullptr;
	m_rm = nullptr;
	m_um = nullptr;
	m_bm = nullptr;
	m_am = nullptr;
	{
		std::lock_guard guard(m_frontend_requests_mutex);
		delete m_frontend_requests;
		m_frontend_requests = nullptr;
	}
	delete m_random;
	m_random = nullptr;
	common::MTModule<MT_Request, MT_Response>::Stop();
}

void Game::Iterate() {
	ProcessRequests();
	if (m_state) {
		m_state->Iterate();
	}
	if (m_game_state.load() == GS_INITIALIZED) {
		InitializeMap();
	}
	if (m_state) {
		m_state->GetGCSpace()->Accumulate(this, [this]() { ProcessEventResponses(); });
		// Narrow seam: the base manager's queued "update_base" events, and
		// the unit, base and tile managers' updates, are stepped here once
		// their classes are in.
	}
}

common::MTModule<MT_Request, MT_Response>::mt_id_t Game::MT_Ping() {
	MT_Request request;
	request.op = OP_PING;
	return MT_CreateRequest(request);
}

common::MTModule<MT_Request, MT_Response>::mt_id_t Game::MT_Init() {
	MT_Request request;
	request.op = OP_INIT;
	return MT_CreateRequest(request);
}

common::MTModule<MT_Request, MT_Response>::mt_id_t Game::MT_GetMapData() {
	MT_Request request;
	request.op = OP_GET_MAP_DATA;
	return MT_CreateRequest(request);
}

common::MTModule<MT_Request, MT_Response>::mt_id_t Game::MT_Reset() {
	m_init_cancel.store(true);
	MT_Request request;
	request.op = OP_RESET;
	return MT_CreateRequest(request);
}

common::MTModule<MT_Request, MT_Response>::mt_id_t Game::MT_SaveMap(const std::string& path) {
	MT_Request request;
	request.op = OP_SAVE_MAP;
	request.data.path = new std::string(path);
	return MT_CreateRequest(request);
}

common::MTModule<MT_Request, MT_Response>::mt_id_t Game::MT_GetFrontendRequests() {
	MT_Request request;
	request.op = OP_GET_FRONTEND_REQUESTS;
	return MT_CreateRequest(request);
}

common::MTModule<MT_Request, MT_Response>::mt_id_t Game::MT_SendBackendRequests(
	const std::vector<BackendRequest>& requests) {
	MT_Request request;
	request.op = OP_SEND_BACKEND_REQUESTS;
	request.data.backend_requests = new std::vector<BackendRequest>(requests);
	return MT_CreateRequest(request);
}

types::Vec3 Game::GetTileRenderCoords(const map::tile::Tile* tile) const {
	const map::tile::TileState* ts = m_map->GetTileState(tile);
	const auto& layer = ts->layers[tile->is_water ? map::tile::LAYER_WATER_OVERLAY : map::tile::LAYER_LAND];
	return { layer.coords.center.x, -layer.coords.center.y, layer.coords.center.z };
}

bool Game::CanProcessNow(const MT_Request& request) const {
	if (m_map_work_depth == 0) {
		return true;
	}
	// Answered from inside map work, these would replace or reset the map
	// being built; they wait until the work has returned.
	return request.op != OP_INIT && request.op != OP_RESET && request.op != OP_SAVE_MAP;
}

bool Game::IsMaster() const {
	return m_state && m_state->IsMaster();
}

bool Game::IsSlave() const {
	return m_state && m_state->IsSlave();
}

Player* Game::GetPlayer() const {
	if (!m_state) {
		return nullptr;
	}
	if (m_state->GetConnection()) {
		return m_state->GetConnection()->GetPlayer();
	}
	if (m_state->slots->GetCount() == 0) {
		return nullptr;
	}
	return m_state->slots->GetSlot(0)->GetPlayer();
}

faction::Faction* Game::GetFaction(const std::string& faction_id) const {
	return m_state ? m_state->GetFM()->Get(faction_id) : nullptr;
}

gc::Space* Game::GetGCSpace() const {
	return m_state ? m_state->GetGCSpace() : nullptr;
}

void Game::WithOSK(const script_work_t& f) {
	if (m_state) {
		m_state->WithOSK(this, f);
	}
}

void Game::TriggerGameEvent(const std::string& event_name, const extra_args_t& extra) {
	if (!m_state) {
		return;
	}
	backend::State* state = m_state;
	WithOSK([this, state, event_name, extra](
				gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
		state->TriggerObject(this, event_name,
			[this, extra](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
				osk::ExecutionPointer& ep, std::map<std::string, osk::Value*>& args) {
				if (extra) {
					extra(space, ctx, si, ep, args);
				}
				if (args.find("game") == args.end()) {
					args.emplace("game", Wrap(space, ctx, si, ep));
				}
			});
	});
}

void Game::Message(const std::string& text) {
	if (!m_state) {
		return;
	}
	backend::State* state = m_state;
	WithOSK([this, state, text](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
		state->TriggerObject(this, "message",
			[text](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
				std::map<std::string, osk::Value*>& args) { args.emplace("text", new osk::value::String(space, text)); });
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
	std::lock_guard guard(m_frontend_requests_mutex);
	if (m_frontend_requests) {
		m_frontend_requests->clear();
	}
}

void Game::ReportError(const std::runtime_error& error) {
	FrontendRequest request(FrontendRequest::FR_ERROR);
	request.data.error.what = new std::string("Script error: " + std::string(error.what()));
	AddFrontendRequest(request);
}

void Game::ReportError(const osk::Exception& error) {
	FrontendRequest request(FrontendRequest::FR_ERROR);
	request.data.error.what = new std::string("Script error: " + std::string(error.what()));
	request.data.error.stacktrace = new std::string(error.ToString());
	AddFrontendRequest(request);
}

void Game::Quit(const std::string& reason) {
	AddFrontendRequest(TextRequest(FrontendRequest::FR_QUIT, reason));
}

void Game::SetLoaderText(const std::string& text) {
	AddFrontendRequest(TextRequest(FrontendRequest::FR_LOADER_TEXT, text));
	ProcessRequests();
}

void Game::ShowLoader(const std::string& text) {
	AddFrontendRequest(TextRequest(FrontendRequest::FR_LOADER_SHOW, text));
}

void Game::HideLoader() {
	AddFrontendRequest(FrontendRequest(FrontendRequest::FR_LOADER_HIDE));
}

void Game::ResetGame() {
	if (m_state) {
		// In the script context's queue, so script events posted before the
		// reset (an "error" of a failed start) still reach their handlers.
		m_state->WithOSK(this, [this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
			osk::GCWrappable::ClearHandlers();
		});
	}
	else {
		osk::GCWrappable::ClearHandlers();
	}
	m_game_state.store(GS_NONE);
	m_init_cancel.store(false);
	m_player = nullptr;
	m_slot_num = 0;
	m_slot = nullptr;
	{
		std::lock_guard guard(m_unconfirmed_events_mutex);
		m_unconfirmed_events.clear();
	}
	{
		std::lock_guard guard(m_unprocessed_events_mutex);
		m_unprocessed_events.clear();
	}
	{
		std::lock_guard guard(m_event_handlers_mutex);
		m_event_handlers.clear();
	}
	m_event_counter.store(0);
	m_tm = nullptr;
	m_rm = nullptr;
	m_um = nullptr;
	m_bm = nullptr;
	m_am = nullptr;
	// The record points into the map; what it holds is still the map's.
	delete m_map_data;
	m_map_data = nullptr;
	if (m_map) {
		Log("Resetting map");
		DeleteMap(m_map);
		m_map = nullptr;
	}
	ClearFrontendRequests();
	m_current_turn.Reset();
	m_is_turn_complete = false;
	if (m_state) {
		m_state->UnsetGame();
		if (auto* connection = m_state->GetConnection()) {
			connection->Disconnect("");
			connection->ResetHandlers();
		}
	}
}

void Game::InitGame(MT_Response& response, const std::atomic<bool>& canceled) {
	if (m_game_state.load() != GS_NONE) {
		ResetGame();
	}
	Log("Initializing game");
	// Narrow seam: the five managers are created here, before "configure",
	// once their classes are in.
	TriggerGameEvent("configure");
	ClearFrontendRequests();
	m_game_state.store(GS_INITIALIZING);
	m_initialization_error.clear();
	if (!m_state) {
		InitFailed("Game state is not linked");
		response.result = R_ERROR;
		response.data.error_text = new std::string(m_initialization_error);
		return;
	}
	connection::Connection* connection = m_state->GetConnection();
	if (m_state->IsMaster()) {
		// Players without a faction draw one: distinct ones until every
		// faction was handed out once, then the pool is refilled.
		const auto factions = m_state->GetFM()->GetAll();
		std::vector<size_t> pool;
		for (uint64_t i = 0; i < m_state->slots->GetCount() && !factions.empty(); i++) {
			slot::Slot* slot = m_state->slots->GetSlot(i);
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
			m_slot_num = 0;
		}
	}
	if (connection) {
		m_slot_num = connection->GetSlotNum();
		InstallConnectionCallbacks(connection);
	}
	m_player = m_slot_num < m_state->slots->GetCount() ? m_state->slots->GetSlot(m_slot_num)->GetPlayer() : nullptr;
	m_slot = m_player ? m_player->GetSlot() : nullptr;
	if (!m_state->IsMaster()) {
		if (connection) {
			connection->IfClient([this](connection::Client* client) { ClientStart(client); });
		}
		response.result = R_SUCCESS;
		return;
	}
	Log("Game seed: " + m_random->GetStateString());
	m_old_map = m_map;
	m_map = new map::Map(this);
	const auto* config = g_engine ? g_engine->GetConfig() : nullptr;
	auto& map_settings = m_state->settings.global.map;
	map::map_result_t code;
	if (!connection && config && config->HasLaunchFlag(config::Config::LF_QUICKSTART_MAP_FILE)) {
		code = m_map->LoadFromFile(config->GetQuickstartMapFile());
	}
	else if (map_settings.type == settings::MapSettings::MAP_MAPFILE) {
		code = m_map->LoadFromFile(map_settings.filename);
	}
	else {
		m_map_work_depth++;
		try {
			code = m_map->Generate(map_settings, canceled);
		}
		catch (...) {
			m_map_work_depth--;
			throw;
		}
		m_map_work_depth--;
	}
	if (code == map::MR_OK && !canceled.load()) {
		if (m_slot) {
			m_slot->SetPlayerFlag(slot::Slot::PF_GAME_INITIALIZED);
			if (connection) {
				connection->UpdateSlot(m_slot_num, m_slot, true);
			}
		}
		m_game_state.store(GS_INITIALIZED);
		response.result = R_SUCCESS;
		return;
	}
	if (canceled.load()) {
		// The canceller resets the game next; the answer stays empty.
		return;
	}
	// A map that cannot be made ends the initialisation with its text, so
	// the frontend is not left waiting for an answer that never comes.
	InitFailed(map::Map::GetErrorString(code));
	response.result = R_ERROR;
	response.data.error_text = new std::string(m_initialization_error);
}

void Game::DeleteMap(map::Map* map) {
	// The terrain objects are the map's until they are handed over.
	delete map->GetTerrainTexture();
	delete map->GetTerrainMesh();
	delete map->GetTerrainDataMesh();
	map->ReleaseTerrainObjects();
	delete map;
}

void Game::InitializeMap() {
	connection::Connection* connection = m_state ? m_state->GetConnection() : nullptr;
	if (!IsMaster() && m_slot) {
		m_slot->SetPlayerFlag(slot::Slot::PF_GAME_INITIALIZED);
		if (connection) {
			connection->UpdateSlot(m_slot_num, m_slot, true);
		}
	}
	if (!m_map) {
		InitFailed(map::Map::GetErrorString(map::MR_UNKNOWN_ERROR));
		return;
	}
	m_map_work_depth++;
	map::map_result_t code;
	try {
		code = m_map->Initialize(m_init_cancel);
	}
	catch (...) {
		m_map_work_depth--;
		throw;
	}
	m_map_work_depth--;
	if (code != map::MR_OK) {
		InitFailed(map::Map::GetErrorString(code));
		return;
	}
	if (m_init_cancel.load()) {
		InitFailed(map::Map::GetErrorString(map::MR_CANCELED));
		return;
	}
	delete m_map_data;
	m_map_data = new map_data_t();
	m_map_data->map_width = m_map->GetWidth();
	m_map_data->map_height = m_map->GetHeight();
	m_map_data->terrain_texture = m_map->GetTerrainTexture();
	m_map_data->terrain_mesh = m_map->GetTerrainMesh();
	m_map_data->terrain_data_mesh = m_map->GetTerrainDataMesh();
	m_map_data->sprite_actors = &m_map->GetSpriteActors();
	m_map_data->sprite_instances = &m_map->GetSpriteInstances();
	m_map_data->tiles = &m_map->GetTiles()->GetVector();
	m_map_data->tile_states = &m_map->GetMapState()->GetTileStates();
	if (m_old_map) {
		Log("Destroying old map state");
		DeleteMap(m_old_map);
		m_old_map = nullptr;
	}
	if (m_slot) {
		m_slot->SetPlayerFlag(slot::Slot::PF_GAME_SYNCED);
		if (connection) {
			connection->UpdateSlot(m_slot_num, m_slot, true);
		}
	}
	{
		FrontendRequest request(FrontendRequest::FR_FACTION_DEFINE);
		request.data.faction_define.factions = new FrontendRequest::factions_t(m_state->GetFM()->GetAll());
		AddFrontendRequest(request);
	}
	{
		FrontendRequest request(FrontendRequest::FR_SLOT_DEFINE);
		request.data.slot_define.slotdefs = new FrontendRequest::slotdefs_t();
		for (uint64_t i = 0; i < m_state->slots->GetCount(); i++) {
			slot::Slot* slot = m_state->slots->GetSlot(i);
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
	backend::State* state = m_state;
	state->WithOSK(this, [this, state](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							 osk::ExecutionPointer& ep) {
		if (state->IsMaster()) {
			try {
				state->TriggerObject(this, "create_world",
					[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
						osk::ExecutionPointer& ep,
						std::map<std::string, osk::Value*>& args) { args.emplace("game", Wrap(space, ctx, si, ep)); });
				InitComplete(space, ctx, si, ep);
			}
			catch (const osk::Exception& e) {
				Log("Initialization failed: " + e.ToString());
				InitFailed(e.what());
				return;
			}
			if (m_game_state.load() != GS_RUNNING) {
				return;
			}
			FirstTurn(space, ctx, si, ep);
		}
		else {
			InitComplete(space, ctx, si, ep);
		}
		if (m_game_state.load() == GS_RUNNING) {
			ProcessEvents();
			CheckTurnComplete();
		}
	});
}

void Game::InitComplete(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	try {
		m_state->TriggerObject(this, "start",
			[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				std::map<std::string, osk::Value*>& args) { args.emplace("game", Wrap(space, ctx, si, ep)); });
	}
	catch (const osk::Exception& e) {
		Log("Initialization failed: " + e.ToString());
		InitFailed(e.what());
		return;
	}
	m_game_state.store(GS_RUNNING);
	// Narrow seam: queued units and bases are spawned here once the unit and
	// base managers are in.
	(void)space;
	(void)ctx;
	(void)si;
	(void)ep;
	if (m_state && m_state->GetConnection()) {
		m_state->GetConnection()->IfServer([](connection::Server* server) {
			server->SetGameState(connection::Connection::GS_RUNNING);
		});
	}
}

void Game::FirstTurn(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	m_current_turn.SetId(1);
	Log("Advancing turn ( id = " + std::to_string(m_current_turn.GetId()) + " )");
	AddEvent(space, ctx, si, ep, "advance_turn",
		{ { "turn_id", new osk::value::Int(space, static_cast<int64_t>(m_current_turn.GetId())) } });
}

void Game::InitFailed(const std::string& error) {
	if (m_map) {
		delete m_map->GetTerrainTexture();
		delete m_map->GetTerrainMesh();
		delete m_map->GetTerrainDataMesh();
		m_map->ReleaseTerrainObjects();
	}
	delete m_map_data;
	m_map_data = nullptr;
	backend::State* state = m_state;
	if (state && state->GetConnection()) {
		state->GetConnection()->Disconnect("Failed to initialize game");
	}
	// Posted before the reset clears the handlers in the same queue, so the
	// handlers see it whichever thread owns the space.
	if (state) {
		state->WithOSK(
			this,
			[this, state, error](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
				try {
					state->TriggerObject(this, "error",
						[this, error](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							osk::ExecutionPointer& ep, std::map<std::string, osk::Value*>& args) {
							args.emplace("game", Wrap(space, ctx, si, ep));
							args.emplace("error", new osk::value::String(space, error));
						});
				}
				catch (const osk::Exception& e) {
					ReportError(e);
				}
			});
	}
	ResetGame();
	m_state = nullptr;
	m_initialization_error = error;
	// After the reset, which empties the queue: the view must still hide
	// its loader.
	HideLoader();
	if (m_old_map) {
		Log("Restoring old map state");
		if (m_map) {
			DeleteMap(m_map);
		}
		m_map = m_old_map;
		m_old_map = nullptr;
	}
}

void Game::QueueEvent(event::Event* event) {
	std::lock_guard guard(m_unprocessed_events_mutex);
	m_unprocessed_events.push_back(event);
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

MT_Response Game::ProcessRequest(const MT_Request& request, const std::atomic<bool>& canceled) {
	MT_Response response;
	response.op = request.op;
	switch (request.op) {
		case OP_PING:
			response.result = R_SUCCESS;
			break;
		case OP_GET_MAP_DATA: {
			const state_t state = m_game_state.load();
			if (state == GS_RUNNING && m_map_data) {
				response.result = R_SUCCESS;
				response.data.map_data = m_map_data;
				m_map_data = nullptr;
				if (m_map) {
					m_map->ReleaseTerrainObjects();
				}
			}
			else if (state == GS_RUNNING && m_init_cancel.load()) {
				response.result = R_CANCELED;
			}
			else if (state == GS_RUNNING || !m_initialization_error.empty()) {
				response.result = R_ERROR;
				response.data.error_text = new std::string(m_initialization_error);
			}
			else {
				response.result = R_PENDING;
			}
			break;
		}
		case OP_RESET:
			ResetGame();
			response.result = R_SUCCESS;
			break;
		case OP_GET_FRONTEND_REQUESTS: {
			std::lock_guard guard(m_frontend_requests_mutex);
			if (m_frontend_requests && !m_frontend_requests->empty()) {
				response.data.frontend_requests = m_frontend_requests;
				m_frontend_requests = new std::vector<FrontendRequest>();
			}
			response.result = R_SUCCESS;
			break;
		}
		case OP_INIT:
			TriggerGameEvent("initialize");
			InitGame(response, canceled);
			if (response.result != R_ERROR) {
				response.data.slot_num = m_slot_num;
			}
			break;
		case OP_SAVE_MAP: {
			const map::map_result_t code =
				m_map ? m_map->SaveToFile(*request.data.path) : map::MR_UNKNOWN_ERROR;
			if (code == map::MR_OK) {
				response.result = R_SUCCESS;
				response.data.path = new std::string(*request.data.path);
			}
			else {
				response.result = R_ERROR;
				response.data.error_text = new std::string(map::Map::GetErrorString(code));
			}
			break;
		}
		case OP_SEND_BACKEND_REQUESTS: {
			for (const auto& it : *request.data.backend_requests) {
				if (it.type != BackendRequest::BR_ANIMATION_FINISHED) {
					ReportError(std::runtime_error(
						"unknown backend request type: " + std::to_string(static_cast<uint32_t>(it.type))));
					response.result = R_ERROR;
					return response;
				}
				// Narrow seam: finished animations go to the animation manager
				// once it is in.
			}
			response.result = R_SUCCESS;
			break;
		}
		case OP_ADD_EVENT:
			throw std::runtime_error("deprecated: OP_ADD_EVENT");
		default:
			throw std::runtime_error("unknown request op " + std::to_string(static_cast<uint32_t>(request.op)));
	}
	return response;
}

void Game::DestroyRequest(MT_Request& request) {
	switch (request.op) {
		case OP_SAVE_MAP:
			delete request.data.path;
			break;
		case OP_SEND_BACKEND_REQUESTS:
			delete request.data.backend_requests;
			break;
		default:
			break;
	}
	request.data.ptr = nullptr;
}

void Game::DestroyResponse(MT_Response& response) {
	if (response.result == R_ERROR) {
		// Every error text is the response's own copy.
		delete response.data.error_text;
	}
	else if (response.result == R_SUCCESS) {
		switch (response.op) {
			case OP_GET_MAP_DATA:
				if (auto* data = response.data.map_data) {
					delete data->terrain_texture;
					delete data->terrain_mesh;
					delete data->terrain_data_mesh;
					delete data;
				}
				break;
			case OP_SAVE_MAP:
				delete response.data.path;
				break;
			case OP_GET_FRONTEND_REQUESTS:
				delete response.data.frontend_requests;
				break;
			default:
				break;
		}
	}
	response.data.ptr = nullptr;
}

// Turns.

void Game::SetTurnStatus(const turn::turn_status_t status) {
	FrontendRequest request(FrontendRequest::FR_TURN_STATUS);
	request.data.turn_status.status = status;
	AddFrontendRequest(request);
	const auto it = turn::TURN_STATUS_NAMES.find(status);
	const std::string name = it != turn::TURN_STATUS_NAMES.end() ? it->second : "";
	if (!m_state) {
		return;
	}
	backend::State* state = m_state;
	WithOSK([this, state, name](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
		state->TriggerObject(this, "turn_status",
			[name](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
				std::map<std::string, osk::Value*>& args) { args.emplace("status", new osk::value::String(space, name)); });
	});
}

void Game::AdvanceTurn(const size_t turn_id) {
	m_current_turn.SetId(turn_id);
	m_is_turn_complete = false;
	Log("Turn started: " + std::to_string(turn_id));
	FrontendRequest request(FrontendRequest::FR_TURN_ADVANCE);
	request.data.turn_advance.turn_id = turn_id;
	AddFrontendRequest(request);
	if (m_state) {
		backend::State* state = m_state;
		WithOSK([this, state, turn_id](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
			// Narrow seam: "unit_turn" for every unit and "base_turn" for every
			// base (each then marked changed) come here once the unit and base
			// managers are in.
			if (state->IsMaster()) {
				state->TriggerObject(this, "turn",
					[turn_id](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
						std::map<std::string, osk::Value*>& args) {
						args.emplace("year", new osk::value::Int(space, static_cast<int64_t>(turn_id + 2100)));
					});
			}
		});
		for (uint64_t i = 0; i < m_state->slots->GetCount(); i++) {
			slot::Slot* slot = m_state->slots->GetSlot(i);
			if (slot->GetState() == slot::Slot::SS_PLAYER && slot->GetPlayer()) {
				slot->GetPlayer()->UncompleteTurn();
			}
		}
	}
	m_is_turn_complete = false;
	CheckTurnComplete();
	if (!m_is_turn_complete) {
		SetTurnStatus(turn::TS_ACTIVE);
	}
}

void Game::CheckTurnComplete() {
	// Narrow seam: an own unit with moves left keeps the turn open once the
	// unit manager is in; until then no unit can.
	const bool complete = true;
	if (complete == m_is_turn_complete) {
		return;
	}
	m_is_turn_complete = complete;
	Log(std::string("Sending turn complete status: ") + (complete ? "1" : "0"));
	SetTurnStatus(complete ? turn::TS_TURN_COMPLETE : turn::TS_ACTIVE);
}

void Game::CompleteTurn(const size_t slot_index) {
	if (m_state && slot_index < m_state->slots->GetCount()) {
		if (Player* player = m_state->slots->GetSlot(slot_index)->GetPlayer()) {
			player->CompleteTurn();
		}
	}
	SetTurnStatus(turn::TS_WAITING_FOR_PLAYERS);
}

void Game::UncompleteTurn(const size_t slot_index) {
	if (m_state && slot_index < m_state->slots->GetCount()) {
		if (Player* player = m_state->slots->GetSlot(slot_index)->GetPlayer()) {
			player->UncompleteTurn();
		}
	}
	if (slot_index == m_slot_num) {
		m_is_turn_complete = false;
		CheckTurnComplete();
		if (!m_is_turn_complete) {
			SetTurnStatus(turn::TS_ACTIVE);
		}
	}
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
#ifdef TORVIN_GAME_EVENTS
	QueueEvent(new event::Event(this, event::Event::EO_LOCAL, m_slot_num, space, ctx, si, ep, name, data, ""));
#else
	(void)space;
	(void)data;
	throw osk::Exception(osk::EC_GAME, "Events are not available in this build", ctx, si, ep);
#endif
}

void Game::RegisterEvent(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::vector<osk::Value*>& args) {
	osk::ExpectArgs(args, 2, ctx, si, ep);
	const std::string name =
		static_cast<osk::value::String*>(osk::ExpectArgType(args, 0, osk::Value::T_STRING, ctx, si, ep))->value;
	if (FindHandler(name)) {
		throw osk::Exception(osk::EC_UNNAMED_1, "Event already registered: " + name, ctx, si, ep);
	}
	auto* handler_object =
		static_cast<osk::value::Object*>(osk::ExpectArgType(args, 1, osk::Value::T_OBJECT, ctx, si, ep));
	const auto step = [&](const std::string& key, const bool optional) -> osk::Value* {
		const auto it = handler_object->properties.find(key);
		osk::Value* value = it == handler_object->properties.end() ? nullptr : it->second;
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
		static_cast<osk::value::String*>(osk::ExpectArgType(args, 0, osk::Value::T_STRING, ctx, si, ep))->value;
	if (!FindHandler(name)) {
		throw osk::Exception(osk::EC_UNNAMED_1, "Unknown event: " + name, ctx, si, ep);
	}
	auto* data = static_cast<osk::value::Object*>(osk::ExpectArgType(args, 1, osk::Value::T_OBJECT, ctx, si, ep));
	if (!data->object_class.empty()) {
		throw osk::Exception(osk::EC_GAME,
			"Invalid event data - expected: primitive object, found: " + data->object_class, ctx, si, ep);
	}
#ifdef TORVIN_GAME_EVENTS
	QueueEvent(new event::Event(
		this, event::Event::EO_LOCAL, m_slot_num, space, ctx, si, ep, name, data->properties, ""));
#else
	(void)space;
	throw osk::Exception(osk::EC_GAME, "Events are not available in this build", ctx, si, ep);
#endif
}

#ifdef TORVIN_GAME_EVENTS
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
		std::vector<event::Event*> batch;
		{
			std::lock_guard guard(m_unprocessed_events_mutex);
			batch.swap(m_unprocessed_events);
		}
		for (size_t i = 0; i < batch.size(); i++) {
			event::Event* event = batch[i];
			try {
				osk::value::Object* args_object = StepArgs(space, ctx, si, ep, event);
				const std::vector<osk::Value*> args = { args_object };
				event::EventHandler* handler = FindHandler(event->GetEventName());
				std::string reason;
				if (!handler) {
					reason = "Unknown event: " + event->GetEventName();
				}
				else if (std::string* refused = handler->Validate(space, ctx, si, ep, args)) {
					reason = *refused;
					delete refused;
				}
				connection::Connection* connection = state->GetConnection();
				if (!reason.empty()) {
					Log("Event rejected: " + reason);
					if (connection && state->IsMaster() && event->GetCaller() != 0) {
						connection->IfServer([event](connection::Server* server) {
							server->SendGameEventResponse(event->GetCaller(), event->GetEventId(), false, nullptr);
						});
					}
					continue;
				}
				if (state->IsMaster()) {
					osk::Value* resolved = nullptr;
					if (handler->HasResolve()) {
						resolved = handler->Resolve(space, ctx, si, ep, args);
						if (resolved) {
							event->SetResolved(resolved);
							args_object->Assign("resolved", resolved);
						}
					}
					if (connection) {
						if (event->GetCaller() != 0) {
							connection->IfServer([event, resolved](connection::Server* server) {
								server->SendGameEventResponse(event->GetCaller(), event->GetEventId(), true, resolved);
							});
						}
						// Narrow seam: broadcast with SendGameEvent once the
						// connection sends events.
					}
					osk::Value* applied = nullptr;
					WithRW([&]() { applied = handler->Apply(space, ctx, si, ep, args); });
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
					// Narrow seam: sent to the master with SendGameEvent once the
					// connection sends events.
				}
			}
			catch (const osk::Exception& e) {
				// A failing step ends its event, not the batch or the game: the
				// view shows the error and the next events are processed.
				ReportError(e);
			}
			catch (const std::runtime_error& e) {
				ReportError(e);
			}
		}
	});
}

void Game::ProcessEventResponse(const event_response_t& response) {
	const auto it = m_unconfirmed_events.find(response.event_id);
	if (it == m_unconfirmed_events.end()) {
		Log("WARNING: answer for unknown event " + response.event_id + " ignored");
		return;
	}
	const unconfirmed_event_t entry = it->second;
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
		m_state->WithOSK(this, [this, entry, response, apply](gc::Space* space, osk::context::Context* ctx,
								   const osk::si_t& si, osk::ExecutionPointer& ep) {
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
			}
			else {
				if (entry.applied) {
					args_object->Assign("applied", entry.applied);
				}
				if (!handler) {
					Log("WARNING: tried to rollback event '" + name + ", but found no handler");
					return;
				}
				WithRW([&]() { handler->Rollback(space, ctx, si, ep, args); });
			}
		});
	}
	m_unconfirmed_events.erase(response.event_id);
}

#else

void Game::ProcessEvents() {
	// Without the event record nothing can have been queued.
}

void Game::ProcessEventResponse(const event_response_t& response) {
	m_unconfirmed_events.erase(response.event_id);
}

#endif

void Game::ProcessEventResponses() {
	{
		std::lock_guard responses_guard(m_event_responses_mutex);
		for (const auto& response : m_event_responses) {
			std::lock_guard guard(m_unconfirmed_events_mutex);
			try {
				ProcessEventResponse(response);
			}
			catch (const osk::Exception& e) {
				m_unconfirmed_events.erase(response.event_id);
				ReportError(e);
			}
			catch (const std::runtime_error& e) {
				m_unconfirmed_events.erase(response.event_id);
				ReportError(e);
			}
		}
		m_event_responses.clear();
	}
	ProcessEvents();
}

// Connection.

void Game::InstallConnectionCallbacks(connection::Connection* connection) {
	connection->ResetHandlers();
	connection->IfServer([this](connection::Server* server) {
		server->m_on_flags_update = [this, server](size_t, slot::Slot* slot, uint8_t old_flags, uint8_t new_flags) {
			if (!(old_flags & slot::Slot::PF_GAME_SYNCED) && (new_flags & slot::Slot::PF_GAME_SYNCED) &&
				slot->GetPlayer()) {
				const std::string text = slot->GetPlayer()->GetDisplayName() + " joined the game.";
				Log(text);
				server->GlobalMessage(text);
			}
		};
		server->m_on_download_request = [this]() { return SerializeSnapshot(); };
		server->SetGameState(connection::Connection::GS_INITIALIZING);
	});
	connection->IfClient([this](connection::Client* client) {
		client->m_on_disconnect = [this]() {
			Log("Connection lost");
			if (m_state) {
				m_state->DetachConnection();
			}
			if (m_game_state.load() == GS_RUNNING) {
				Quit("Lost connection to server");
			}
			else {
				m_initialization_error = "Lost connection to server";
			}
		};
		client->m_on_error = [this](const std::string& text) {
			m_initialization_error = text;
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
		client->m_on_download_progress = nullptr;
		// The callback being run is replaced only after it returns.
		Log("Unpacking world snapshot");
		WithOSK([this, snapshot, client](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
					osk::ExecutionPointer& ep) { UnserializeSnapshot(snapshot, client, space, ctx, si, ep); });
	};
	client->RequestDownload();
}

std::string Game::SerializeSnapshot() {
	if (!m_map) {
		return "";
	}
	Log("Preparing snapshot for download");
	types::Buffer buffer;
	m_map->SerializeTiles(&buffer);
	// Narrow seam: the resource, unit, base and animation sections are
	// written by their managers once they are in; empty sections until then.
	for (int i = 0; i < 4; i++) {
		buffer.WriteString(types::Buffer().ToString());
	}
	Log("Sending turn ID: " + std::to_string(m_current_turn.GetId()));
	buffer.WriteInt(static_cast<int64_t>(m_current_turn.GetId()));
	return buffer.ToString();
}

void Game::UnserializeSnapshot(const std::string& snapshot, connection::Client* client, gc::Space*,
	osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
	if (!ReadSnapshot(snapshot)) {
		client->Disconnect("Snapshot format mismatch");
	}
}

bool Game::ReadSnapshot(const std::string& snapshot) {
	types::Buffer buffer(snapshot);
	if (m_map) {
		DeleteMap(m_map);
	}
	m_map = new map::Map(this);
	map::map_result_t code = map::MR_INVALID_FILE_FORMAT;
	int64_t turn_id = 0;
	try {
		types::Buffer tiles(buffer.ReadString());
		code = m_map->UnserializeTiles(&tiles);
		if (code == map::MR_OK) {
			// Narrow seam: the resource, unit, base and animation sections go
			// to their managers once they are in.
			for (int i = 0; i < 4; i++) {
				buffer.ReadString();
			}
			turn_id = buffer.ReadInt();
		}
	}
	catch (const std::runtime_error& e) {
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

// The script object.

slot::Slot* Game::GetSlotOrThrow(
	const size_t index, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) const {
	if (!m_state || index >= m_state->slots->GetCount()) {
		throw osk::Exception(osk::EC_GAME, "Player id " + std::to_string(index) + " not found", ctx, si, ep);
	}
	return m_state->slots->GetSlot(index);
}

osk::Value* Game::Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	typedef osk::callable::Native::executor_t executor_t;
	osk::value::Object::properties_t properties;
	const auto add = [&](const char* name, executor_t executor) {
		properties.emplace(name, new osk::callable::Native(space, ctx, std::move(executor)));
	};
	const auto string_arg = [](const std::vector<osk::Value*>& args, size_t index, osk::context::Context* ctx,
								const osk::si_t& si, osk::ExecutionPointer& ep) -> const std::string& {
		return static_cast<osk::value::String*>(osk::ExpectArgType(args, index, osk::Value::T_STRING, ctx, si, ep))
			->value;
	};
	const auto int_arg = [](const std::vector<osk::Value*>& args, size_t index, osk::context::Context* ctx,
							 const osk::si_t& si, osk::ExecutionPointer& ep) -> int64_t {
		return static_cast<osk::value::Int*>(osk::ExpectArgType(args, index, osk::Value::T_INT, ctx, si, ep))->value;
	};
	// A slot index from a script; a negative number names no slot.
	const auto slot_index = [this](int64_t value, osk::context::Context* ctx, const osk::si_t& si,
								osk::ExecutionPointer& ep) -> size_t {
		if (value < 0) {
			throw osk::Exception(osk::EC_GAME, "Player id " + std::to_string(value) + " not found", ctx, si, ep);
		}
		return static_cast<size_t>(value);
	};

	add("on", [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				  const std::vector<osk::Value*>& args) -> osk::Value* {
		osk::ExpectArgs(args, 2, ctx, si, ep);
		const std::string event =
			static_cast<osk::value::String*>(osk::ExpectArgType(args, 0, osk::Value::T_STRING, ctx, si, ep))->value;
		auto* handler =
			static_cast<osk::value::Callable*>(osk::ExpectArgType(args, 1, osk::Value::T_CALLABLE, ctx, si, ep));
		return new osk::value::Int(space, On(space, ctx, si, ep, event, handler));
	});
	add("off", [this, string_arg, int_arg](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
				   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		osk::ExpectArgsRange(args, 1, 2, ctx, si, ep);
		const std::string event = string_arg(args, 0, ctx, si, ep);
		const int64_t id = args.size() == 2 ? int_arg(args, 1, ctx, si, ep) : 0;
		Off(space, ctx, si, ep, event, static_cast<uint16_t>(id & 0xffff));
		return new osk::value::Undefined(space);
	});
	add("trigger", [this, string_arg](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
					   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		osk::ExpectArgsRange(args, 1, 2, ctx, si, ep);
		const std::string event = string_arg(args, 0, ctx, si, ep);
		osk::value::Object* arguments = nullptr;
		if (args.size() == 2) {
			arguments =
				static_cast<osk::value::Object*>(osk::ExpectArgType(args, 1, osk::Value::T_OBJECT, ctx, si, ep));
		}
		osk::Wrappable::f_args_t fill;
		if (arguments) {
			fill = [arguments](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
					   std::map<std::string, osk::Value*>& out) { out = arguments->properties; };
		}
		return Trigger(space, ctx, si, ep, event, fill);
	});
	add("set", [this, string_arg](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
				   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		if (m_game_state.load() != GS_STARTING) {
			throw osk::Exception(
				osk::EC_GAME, "Game custom values can only be set during initialization", ctx, si, ep);
		}
		osk::ExpectArgs(args, 2, ctx, si, ep);
		SetCustomValue(string_arg(args, 0, ctx, si, ep), args[1]);
		return new osk::value::Undefined(space);
	});
	add("get", [this, string_arg](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
				   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		osk::ExpectArgs(args, 1, ctx, si, ep);
		osk::Value* value = GetCustomValue(string_arg(args, 0, ctx, si, ep));
		return value ? value : new osk::value::Undefined(space);
	});
	add("is_master", [this](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
						 const std::vector<osk::Value*>&) -> osk::Value* {
		return new osk::value::Bool(space, IsMaster());
	});
	add("is_slave", [this](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
						const std::vector<osk::Value*>&) -> osk::Value* {
		return new osk::value::Bool(space, IsSlave());
	});
	if (m_random) {
		properties.emplace("random", m_random->Wrap(space, ctx, si, ep));
	}
	add("message", [this, string_arg](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
					   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		osk::ExpectArgs(args, 1, ctx, si, ep);
		Message(string_arg(args, 0, ctx, si, ep));
		return new osk::value::Undefined(space);
	});
	add("get_player", [this, int_arg, slot_index](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
						  osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		osk::ExpectArgsRange(args, 0, 1, ctx, si, ep);
		const size_t index = args.empty() ? m_slot_num : slot_index(int_arg(args, 0, ctx, si, ep), ctx, si, ep);
		return GetSlotOrThrow(index, ctx, si, ep)->Wrap(space, ctx, si, ep);
	});
	add("get_players", [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
						   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		osk::ExpectArgs(args, 0, ctx, si, ep);
		std::vector<osk::Value*> players;
		if (m_state) {
			for (uint64_t i = 0; i < m_state->slots->GetCount(); i++) {
				slot::Slot* slot = m_state->slots->GetSlot(i);
				if (slot->GetState() == slot::Slot::SS_PLAYER && slot->GetPlayer()) {
					players.push_back(slot->Wrap(space, ctx, si, ep));
				}
			}
		}
		return new osk::value::Array(space, std::move(players));
	});
	add("get_turn", [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
						osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		osk::ExpectArgs(args, 0, ctx, si, ep);
		return new osk::value::Int(space, static_cast<int64_t>(m_current_turn.GetId()));
	});
	add("get_year", [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
						osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		osk::ExpectArgs(args, 0, ctx, si, ep);
		return new osk::value::Int(space, static_cast<int64_t>(m_current_turn.GetId() + 2100));
	});
	add("is_turn_complete", [this, int_arg, slot_index](gc::Space* space, osk::context::Context* ctx,
								const osk::si_t& si, osk::ExecutionPointer& ep,
								const std::vector<osk::Value*>& args) -> osk::Value* {
		osk::ExpectArgs(args, 1, ctx, si, ep);
		slot::Slot* slot = GetSlotOrThrow(slot_index(int_arg(args, 0, ctx, si, ep), ctx, si, ep), ctx, si, ep);
		Player* player = slot->GetState() == slot::Slot::SS_PLAYER ? slot->GetPlayer() : nullptr;
		return new osk::value::Bool(space, !player || player->IsTurnCompleted());
	});
	// Write access first, then the arguments, then a seated player.
	const auto player_slot = [this, int_arg, slot_index](const std::vector<osk::Value*>& args,
								 osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
		CheckRW(ctx, si, ep);
		osk::ExpectArgs(args, 1, ctx, si, ep);
		const size_t index = slot_index(int_arg(args, 0, ctx, si, ep), ctx, si, ep);
		slot::Slot* slot = GetSlotOrThrow(index, ctx, si, ep);
		if (slot->GetState() != slot::Slot::SS_PLAYER || !slot->GetPlayer()) {
			throw osk::Exception(
				osk::EC_GAME, "Player id " + std::to_string(index) + " is not player", ctx, si, ep);
		}
		return index;
	};
	add("complete_turn", [this, player_slot](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							 osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		CompleteTurn(player_slot(args, ctx, si, ep));
		return new osk::value::Undefined(space);
	});
	add("uncomplete_turn", [this, player_slot](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		UncompleteTurn(player_slot(args, ctx, si, ep));
		return new osk::value::Undefined(space);
	});
	add("advance_turn", [this, int_arg](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		CheckRW(ctx, si, ep);
		osk::ExpectArgs(args, 1, ctx, si, ep);
		const int64_t turn_id = int_arg(args, 0, ctx, si, ep);
		if (turn_id < 0) {
			throw osk::Exception(osk::EC_GAME, "Invalid turn id: " + std::to_string(turn_id), ctx, si, ep);
		}
		AdvanceTurn(static_cast<size_t>(turn_id));
		return new osk::value::Undefined(space);
	});
	add("get_settings", [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		osk::ExpectArgs(args, 0, ctx, si, ep);
		if (!m_state) {
			throw osk::Exception(osk::EC_GAME, "Game not initialized", ctx, si, ep);
		}
		return m_state->settings.Wrap(space, ctx, si, ep);
	});
	add("get_map", [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
					   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		osk::ExpectArgs(args, 0, ctx, si, ep);
		if (!m_map) {
			throw osk::Exception(osk::EC_GAME, "Map not initialized", ctx, si, ep);
		}
		return m_map->Wrap(space, ctx, si, ep);
	});
	add("register_event", [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							  osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		RegisterEvent(space, ctx, si, ep, args);
		return new osk::value::Undefined(space);
	});
	add("event", [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
					 const std::vector<osk::Value*>& args) -> osk::Value* {
		MakeEvent(space, ctx, si, ep, args);
		return new osk::value::Undefined(space);
	});
	add("get_fm", [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
					  const std::vector<osk::Value*>& args) -> osk::Value* {
		osk::ExpectArgs(args, 0, ctx, si, ep);
		if (!m_state) {
			return new osk::value::Undefined(space);
		}
		return m_state->GetFM()->Wrap(space, ctx, si, ep);
	});
	// Narrow seam: get_um, get_bm, get_rm and get_tm, and the tm, rm, um,
	// bm and am properties, give the managers' objects once they are in.
	for (const char* name : { "get_um", "get_bm", "get_rm", "get_tm" }) {
		add(name, [](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
					  const std::vector<osk::Value*>& args) -> osk::Value* {
			osk::ExpectArgs(args, 0, ctx, si, ep);
			return new osk::value::Undefined(space);
		});
	}
	add("is_started", [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
						  osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		osk::ExpectArgs(args, 0, ctx, si, ep);
		return new osk::value::Bool(space, IsStarted());
	});
	add("select_tile", [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
						   osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
		osk::ExpectArgs(args, 1, ctx, si, ep);
		osk::value::Object* object = osk::ExpectArgObjectClass(args, 0, map::tile::Tile::CLASS_NAME, ctx, si, ep);
		const map::tile::Tile* tile = map::tile::Tile::Unwrap(object);
		if (!tile) {
			throw osk::Exception(osk::EC_GAME, "Tile does not exist", ctx, si, ep);
		}
		FrontendRequest request(FrontendRequest::FR_TILE_SELECT);
		request.data.tile_select.tile_x = tile->x;
		request.data.tile_select.tile_y = tile->y;
		AddFrontendRequest(request);
		return new osk::value::Undefined(space);
	});
	// Narrow seam: select_unit and select_base queue their selection once the
	// unit and base classes can be unwrapped here.
	return new osk::value::Object(space, ctx, si, ep, std::move(properties), GAME, this);
}

void Game::GetReachableObjects(gc::Reachable& reachable) {
	osk::GCWrappable::GetReachableObjects(reachable);
	// Narrow seam: the managers are marked here once their classes are in.
	if (m_map) {
		reachable.Visit(m_map);
	}
	{
		std::lock_guard guard(m_unprocessed_events_mutex);
#ifdef TORVIN_GAME_EVENTS
		for (auto* event : m_unprocessed_events) {
			reachable.Visit(event);
		}
#endif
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
#ifdef TORVIN_GAME_EVENTS
			reachable.Visit(it.second.event);
#endif
			reachable.Visit(it.second.applied);
		}
	}
	{
		std::lock_guard guard(m_event_responses_mutex);
		for (const auto& it : m_event_responses) {
			reachable.Visit(it.resolved);
		}
	}
}

}  // namespace backend
}  // namespace game
