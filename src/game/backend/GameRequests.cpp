// The game module's request protocol: the request creators the main thread
// calls, the answers made on the game thread and the release of both.
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "game/BackendRequest.h"
#include "game/backend/Game.h"
#include "game/backend/State.h"
#include "game/backend/animation/AnimationManager.h"
#include "game/backend/map/Map.h"
#include "gc/Space.h"
#include "osk/ExecutionPointer.h"
#include "osk/Types.h"
#include "types/mesh/Data.h"
#include "types/mesh/Render.h"
#include "types/texture/Texture.h"

namespace game {
namespace backend {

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

bool Game::CanProcessNow(const MT_Request& request) const {
	if (m_map_work_depth.load() == 0) {
		return true;
	}
	// Answered from inside map work, these would replace or reset the map
	// being built, or wait for the script space while the work holds the
	// random generator, which scripts take inside it; they wait until the
	// work has returned.
	return request.op != OP_INIT && request.op != OP_RESET && request.op != OP_SAVE_MAP &&
		request.op != OP_SEND_BACKEND_REQUESTS;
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
			const bool started = state == GS_RUNNING && m_start_complete.load();
			if (started && m_map_data) {
				response.result = R_SUCCESS;
				response.data.map_data = m_map_data;
				m_map_data = nullptr;
				// Scripts may save or send the map meanwhile.
				RunExclusive([this]() {
					if (map::Map* map = m_map.load()) {
						map->ReleaseTerrainObjects();
					}
				});
			}
			else if (state == GS_RUNNING && m_init_cancel.load()) {
				response.result = R_CANCELED;
			}
			else if (std::string error = GetInitializationError(); started || !error.empty()) {
				response.result = R_ERROR;
				response.data.error_text = new std::string(std::move(error));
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
		case OP_INIT: {
			// A new serial for this initialisation, before its first script
			// step is posted.
			const uint64_t init_serial = m_init_serial.fetch_add(1) + 1;
			WithOSK([this, init_serial](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
				RunInitStep(init_serial, [this]() { TriggerGameEvent("initialize"); });
			});
			InitGame(response, canceled);
			if (response.result != R_ERROR) {
				response.data.slot_num = m_slot_num;
			}
			break;
		}
		case OP_SAVE_MAP: {
			// Read while no script changes the tiles.
			map::map_result_t code = map::MR_UNKNOWN_ERROR;
			RunExclusive([&]() {
				if (const map::Map* map = m_map.load()) {
					code = map->SaveToFile(*request.data.path);
				}
			});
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
		case OP_SEND_BACKEND_REQUESTS:
			response.result = FinishAnimations(*request.data.backend_requests) ? R_SUCCESS : R_ERROR;
			break;
		case OP_ADD_EVENT:
			throw std::runtime_error("deprecated: OP_ADD_EVENT");
		default:
			throw std::runtime_error("unknown request op " + std::to_string(static_cast<uint32_t>(request.op)));
	}
	return response;
}

bool Game::FinishAnimations(const std::vector<BackendRequest>& requests) {
	// Shared by the batch's work items: after a failure, those still queued
	// do nothing.
	const auto failed = std::make_shared<std::atomic<bool>>(false);
	for (const auto& it : requests) {
		if (it.type != BackendRequest::BR_ANIMATION_FINISHED) {
			// The requests before it are handled; those after it are not.
			ReportError(
				std::runtime_error("unknown backend request type: " + std::to_string(static_cast<uint32_t>(it.type))));
			return false;
		}
		if (!m_state) {
			continue;
		}
		const size_t id = it.running_animation_id;
		m_state.load()->GetGCSpace()->Accumulate(this, [this, id, failed]() {
			if (failed->load()) {
				return;
			}
			animation::AnimationManager* am = GetAM();
			if (am && !RunReported([am, id]() { am->FinishAnimation(id); })) {
				failed->store(true);
			}
		});
		if (failed->load()) {
			return false;
		}
	}
	return true;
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

}  // namespace backend
}  // namespace game
