// The frontend game module's partners for tests: a game module that answers
// from queues, an application that records its calls, and map data.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/BackendRequest.h"
#include "game/FrontendRequest.h"
#include "game/backend/Game.h"
#include "game/backend/Types.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Records.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileState.h"
#include "game/frontend/Application.h"
#include "input/Event.h"
#include "support/InputEvents.h"
#include "types/mesh/Render.h"
#include "types/texture/Texture.h"

namespace test {

using game::FrontendRequest;
using game::backend::MT_Request;
using game::backend::MT_Response;

// A game module that answers from the test's queues: one result per op, and
// the batches of frontend requests in order.
class FakeGameModule : public game::backend::Game {
public:
	// Results wait in a queue per op and leave in the order they were added. An op with no result
	// waiting succeeds with no data set, so a test queues just the answers it cares about.
	std::map<game::backend::op_t, std::deque<MT_Response>> answers;
	// Each OP_GET_FRONTEND_REQUESTS takes one whole batch from the front. That op never looks in
	// `answers`, so a result queued there for it stays unused.
	std::deque<std::vector<FrontendRequest>> batches;
	std::vector<game::backend::op_t> ops;
	std::vector<std::vector<game::BackendRequest>> sent;

	// The data pointer goes into the response as given, without a copy, so it has to stay valid
	// until the response has been used.
	void Answer(game::backend::op_t op, game::backend::result_t result, void* data = nullptr) {
		MT_Response response;
		response.op = op;
		response.result = result;
		response.data.ptr = data;
		answers[op].push_back(response);
	}

protected:
	// The op is recorded before anything is decided, so `ops` also holds requests that had no
	// answer queued. Sent backend requests are copied into `sent` and then go on to the answer
	// queue like other ops, which lets a test make the sending itself fail.
	MT_Response ProcessRequest(const MT_Request& request, const std::atomic<bool>&) override {
		ops.push_back(request.op);
		if (request.op == game::backend::OP_SEND_BACKEND_REQUESTS) {
			sent.push_back(*request.data.backend_requests);
		}
		if (request.op == game::backend::OP_GET_FRONTEND_REQUESTS) {
			MT_Response response;
			response.op = request.op;
			response.result = game::backend::R_SUCCESS;
			if (!batches.empty()) {
				// The batch moves into a vector made with new, and no pointer to it is kept here:
				// it belongs to the response from now on.
				response.data.frontend_requests = new std::vector<FrontendRequest>(std::move(batches.front()));
				batches.pop_front();
			}
			return response;
		}
		// The lookup creates an empty queue for an op not seen before, hence the check before
		// front().
		auto& queue = answers[request.op];
		if (queue.empty()) {
			MT_Response response;
			response.op = request.op;
			response.result = game::backend::R_SUCCESS;
			return response;
		}
		auto response = queue.front();
		queue.pop_front();
		return response;
	}
};

class TestApplication : public game::frontend::Application {
public:
	void ShowLoader(const std::string& text) override { calls.push_back("ShowLoader " + text); }
	void SetLoaderText(const std::string& text) override { calls.push_back("SetLoaderText " + text); }
	void HideLoader() override { calls.push_back("HideLoader"); }
	void ShowError(const std::string& text, const std::function<void()>& close) override {
		calls.push_back("ShowError " + text);
		// The callback is only kept, not run: a test plays the user closing the error by calling
		// on_close.
		on_close = close;
	}
	// The work is dropped, so nothing that depends on its effects will have happened.
	void WithOSK(const osk_work_t&) override { calls.push_back("WithOSK"); }
	void ReturnToMainMenu() override { calls.push_back("ReturnToMainMenu"); }

	std::vector<std::string> Take() {
		// A moved-from vector has no guaranteed content, so the clear is what makes the next Take
		// start empty.
		auto result = std::move(calls);
		calls.clear();
		return result;
	}

	std::vector<std::string> calls;
	std::function<void()> on_close;
};

// A map whose tile (x, y) lies at (x / 2 - w / 4, y / 2 - h / 4, 0).
struct MapData {
	MapData(size_t w, size_t h)
		: width(w)
		, height(h)
		, tiles(static_cast<uint32_t>(w), static_cast<uint32_t>(h))
		, tile_states(static_cast<uint32_t>(w), static_cast<uint32_t>(h)) {
		for (size_t y = 0; y < h; y++) {
			// Tiles exist only where x and y are both even or both odd, so odd rows start at 1.
			// Halving x packs a row into the first half of its w records: with w = 8, tile (3, 1)
			// is record 1 * 8 + 1 = 9.
			for (size_t x = y % 2; x < w; x += 2) {
				auto& tile = tiles[y * w + x / 2];
				tile.x = x;
				tile.y = y;
				// The float divisors keep the halves and let values go negative: on an 8 by 8 map,
				// tile (3, 1) lies at (-0.5, -1.5, 0).
				tile_states[y * w + x / 2].layers[0].coords.center = { 0.5f * x - w / 4.0f, 0.5f * y - h / 4.0f, 0.0f };
			}
		}
		// Filed under its full key, as the map files its actors.
		sprite_actors["Terrain_rock [ 1 1 ] [ 100 62 ]"] = { "rock", { 1, 1 }, 0.01f };
		sprite_instances[7] = { "Terrain_rock [ 1 1 ] [ 100 62 ]", { 1.0f, 2.0f, 0.0f } };
		// Given up when the sprite pass ran over its tile again: the table
		// keeps it, the removals list it.
		sprite_instances[5] = { "Terrain_rock [ 1 1 ] [ 100 62 ]", { 3.0f, 2.0f, 0.0f } };
		sprite_removals[5] = "Terrain_rock [ 1 1 ] [ 100 62 ]";
	}

	// The record, texture and mesh are new on each call, but the sprite tables and tiles are this
	// object's own members. It must therefore outlive the record, and later changes to them show
	// through it.
	game::backend::map_data_t* Record() {
		auto* record = new game::backend::map_data_t();
		record->map_width = width;
		record->map_height = height;
		record->terrain_texture = new types::texture::Texture("terrain", 8, 8);
		record->terrain_mesh = types::mesh::Render::CreateQuad(1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f);
		record->sprite_actors = &sprite_actors;
		record->sprite_instances = &sprite_instances;
		record->sprite_instances_to_remove = &sprite_removals;
		record->tiles = &tiles;
		record->tile_states = &tile_states;
		return record;
	}

	size_t width;
	size_t height;
	game::backend::map::tile::Records<game::backend::map::tile::Tile> tiles;
	game::backend::map::tile::Records<game::backend::map::tile::TileState> tile_states;
	std::unordered_map<std::string, game::backend::map::sprite_actor_t> sprite_actors;
	std::unordered_map<size_t, game::backend::map::sprite_instance_t> sprite_instances;
	std::unordered_map<size_t, std::string> sprite_removals;
};

}  // namespace test
