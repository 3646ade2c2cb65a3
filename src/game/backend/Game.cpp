#include "game/backend/Game.h"

#include <utility>

#include "config/Config.h"
#include "engine/Engine.h"
#include "game/BackendRequest.h"
#include "game/backend/Random.h"
#include "game/backend/State.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/value/Object.h"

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
	// The state's connection, map initialisation, event answers and the
	// managers' updates are stepped here once their classes are in.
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

gc::Space* Game::GetGCSpace() const {
	return m_state ? m_state->GetGCSpace() : nullptr;
}

bool Game::IsMaster() const {
	// Asked of the linked state once its class is in; no state, no master.
	return false;
}

bool Game::IsSlave() const {
	return false;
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
	ClearHandlers();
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
	// The map and the state are released here once their classes are in.
	ClearFrontendRequests();
	m_current_turn.Reset();
	m_is_turn_complete = false;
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

MT_Response Game::ProcessRequest(const MT_Request& request, const std::atomic<bool>&) {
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
		case OP_SAVE_MAP:
			// Narrow seam: initialisation and map saving need the state and
			// the map, which are not in the program yet.
			response.result = R_ERROR;
			response.data.error_text = new std::string("Game initialization is not available yet");
			break;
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
				// Narrow seam: the texture and meshes still in the record are
				// deleted here once the map hands them over.
				delete response.data.map_data;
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

osk::Value* Game::Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	// Narrow seam: the members come with the state, events and managers.
	osk::value::Object::properties_t properties;
	return new osk::value::Object(space, ctx, si, ep, std::move(properties), GAME, this);
}

void Game::GetReachableObjects(gc::Reachable& reachable) {
	osk::GCWrappable::GetReachableObjects(reachable);
	// Narrow seam: the managers, the map and the event tables are marked
	// here once their classes are in.
}

}  // namespace backend
}  // namespace game
