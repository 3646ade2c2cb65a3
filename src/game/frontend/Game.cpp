/*
 * Runs the player's view of one game, from the request that starts it to the reset that ends it.
 * Start creates the managers and widgets and sends the first request; after that, work with the
 * game thread goes through request ids that Iterate polls, where 0 means nothing is pending. The
 * answer to the first request leads to the map data, from which Initialize and BuildMap make the
 * scene, and from then on frontend requests change units, bases, tiles and animations. Player
 * input moves the camera, selects tiles, or is sent to the game as events, whose effects come back
 * as frontend requests. Script work looks game objects up by id or coordinates when it runs,
 * because they may be gone by then. ExitGame drops the pointer to the game before it asks for the
 * reset, and Stop frees what is left.
 */
#include "game/frontend/Game.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "config/Config.h"
#include "engine/Engine.h"
#include "game/FrontendRequest.h"
#include "game/backend/Game.h"
#include "game/backend/State.h"
#include "game/backend/Types.h"
#include "game/backend/animation/Def.h"
#include "game/backend/base/Base.h"
#include "game/backend/base/BaseManager.h"
#include "game/backend/base/PopDef.h"
#include "game/backend/connection/Connection.h"
#include "game/backend/faction/Faction.h"
#include "game/backend/map/Consts.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Records.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileState.h"
#include "game/backend/resource/Resource.h"
#include "game/backend/turn/Turn.h"
#include "game/backend/unit/Def.h"
#include "game/backend/unit/Unit.h"
#include "game/backend/unit/UnitManager.h"
#include "game/frontend/Application.h"
#include "game/frontend/Slot.h"
#include "game/frontend/Types.h"
#include "game/frontend/actor/TileSelection.h"
#include "game/frontend/animation/Animation.h"
#include "game/frontend/animation/AnimationDef.h"
#include "game/frontend/base/Base.h"
#include "game/frontend/base/BaseManager.h"
#include "game/frontend/faction/FactionManager.h"
#include "game/frontend/resource/ResourceManager.h"
#include "game/frontend/sprite/InstancedSpriteManager.h"
#include "game/frontend/text/InstancedTextManager.h"
#include "game/frontend/tile/Tile.h"
#include "game/frontend/tile/TileManager.h"
#include "game/frontend/unit/Unit.h"
#include "game/frontend/unit/UnitManager.h"
#include "game/frontend/widget/BasePreview.h"
#include "game/frontend/widget/Minimap.h"
#include "game/frontend/widget/TilePreview.h"
#include "game/frontend/widget/TileResources.h"
#include "game/frontend/widget/UnitPreview.h"
#include "graphics/Graphics.h"
#include "input/Event.h"
#include "loader/texture/TextureLoader.h"
#include "osk/value/Int.h"
#include "osk/value/Null.h"
#include "platform/FileSystem.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Scene.h"
#include "scene/actor/Instanced.h"
#include "scene/actor/Mesh.h"
#include "types/Buffer.h"
#include "types/mesh/Data.h"
#include "types/mesh/Render.h"
#include "types/texture/Texture.h"
#include "ui/UI.h"
#include "ui/dom/Widget.h"
#include "util/FS.h"
#include "util/random/Random.h"

namespace game {
namespace frontend {

namespace {

using backend::MT_Response;

// Turn states as FR_TURN_STATUS delivers them. Both count as an active turn, but Enter completes
// the turn only in the second.
constexpr int32_t TS_ACTIVE = 2;
constexpr int32_t TS_TURN_COMPLETE = 3;
// The terrain image of the map's sprites.
constexpr uint8_t kTerrainSpritesResource = 10;
// Length of every move started by ScrollTo, whether it pans or zooms.
constexpr uint64_t kScrollDurationMs = 100;
// Upper limit of the camera's z, which serves as the zoom: it is also the camera's scale, so a
// larger value shows the map bigger.
constexpr float kMaxZoom = 0.22f;
// Share of the current zoom added per unit of delta: from 0.1, a delta of 1 leads to 0.13 and a
// delta of -1 to 0.07.
constexpr float kZoomStep = 0.3f;
// Pixels kept off the world viewport at the bottom of the window, less the overlap below: a window
// 1080 high leaves 32 + 1080 - 256 = 856.
constexpr int64_t kBottomBarHeight = 256;
constexpr int64_t kBottomOverlap = 32;
// The edge velocities are added once per this interval, so 0.004 every 2 ms moves the camera by
// about 2 units a second, where 1 unit is the viewport's width.
constexpr uint64_t kEdgeScrollIntervalMs = 2;

// Widgets are bound under the Services numbers but redrawn by comparing with kType in
// RefreshObjectWidgets, so the two must stay equal.
static_assert(widget::UnitPreview::kType == Services::WT_UNIT_PREVIEW);
static_assert(widget::BasePreview::kType == Services::WT_BASE_PREVIEW);
// PollMapDataRequest hands the map's own set of removed instances to BuildMap by reference, which
// needs the two types to be the same.
static_assert(std::is_same_v<Game::sprite_removals_t, backend::map::Map::sprite_instance_actors_t>);

// Does not return, so a caller has to free its response before calling this.
[[noreturn]] void UnknownResult(const MT_Response& response) {
	throw std::runtime_error("unknown response result " + std::to_string(response.result));
}

// Strings in requests and responses are held by pointer and may be null; a null one reads as
// empty.
std::string Text(const std::string* text) {
	return text ? *text : "";
}

// The script object of what the game core holds, or null where it holds
// nothing (a unit or base gone meanwhile).
osk::Value* WrapOrNull(
	osk::Wrappable* object, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	// A null value still fills the field, so a script handler finds the name in the event even
	// when the object is gone.
	return object ? object->Wrap(space, ctx, si, ep) : new osk::value::Null(space);
}
// Meant for use inside script work: the id is captured when the event is made and looked up when
// the work runs. Gives null while the game has no unit manager.
backend::unit::Unit* CoreUnit(const backend::Game* game, const size_t id) {
	return game->GetUM() ? game->GetUM()->GetUnit(id) : nullptr;
}
backend::base::Base* CoreBase(const backend::Game* game, const size_t id) {
	return game->GetBM() ? game->GetBM()->GetBase(id) : nullptr;
}
// Null while the game has no map, for instance before one is made or after it is deleted.
backend::map::tile::Tile* CoreTile(const backend::Game* game, const types::Vec2<size_t>& coords) {
	auto* map = game->GetMap();
	return map ? map->GetTile(coords.x, coords.y) : nullptr;
}

// The direction each movement key stands for; D_NONE for other keys.
tile::direction_t KeyDirection(const input::key_code_t code) {
	// Built once, on the first call. The arrow block and the keypad share directions, with Home,
	// End and the page keys as the diagonals.
	static const std::unordered_map<input::key_code_t, tile::direction_t> directions = {
		{ input::K_LEFT, tile::D_W },
		{ input::K_KP_LEFT, tile::D_W },
		{ input::K_HOME, tile::D_NW },
		{ input::K_KP_LEFT_UP, tile::D_NW },
		{ input::K_UP, tile::D_N },
		{ input::K_KP_UP, tile::D_N },
		{ input::K_PAGEUP, tile::D_NE },
		{ input::K_KP_RIGHT_UP, tile::D_NE },
		{ input::K_RIGHT, tile::D_E },
		{ input::K_KP_RIGHT, tile::D_E },
		{ input::K_PAGEDOWN, tile::D_SE },
		{ input::K_KP_RIGHT_DOWN, tile::D_SE },
		{ input::K_DOWN, tile::D_S },
		{ input::K_KP_DOWN, tile::D_S },
		{ input::K_END, tile::D_SW },
		{ input::K_KP_LEFT_DOWN, tile::D_SW },
	};
	const auto it = directions.find(code);
	return it == directions.end() ? tile::D_NONE : it->second;
}

// Where a world coordinate lies across the minimap's range (the map's extent
// and half a tile more), as a fraction limited to [0, 1].
float MinimapFraction(const float world, const float min, const float max) {
	// With a range of -10 to 10, a world coordinate of 5 gives 0.75, and one of 12 is held at 1.
	util::Clamper<float> clamper;
	clamper.SetSrcRange(min, max);
	clamper.SetDstRange(0.0f, 1.0f);
	return clamper.Clamp(world);
}

}  // namespace

// Only stores what it is given and forms the default map's directory and file name; scene,
// managers and requests wait for Start. The application, the state and the UI are borrowed and are
// not deleted here.
Game::Game(Application* app, backend::State* state, ui::UI* ui, const std::function<void()>& on_start,
	const std::function<void()>& on_cancel)
	: m_on_start(on_start)
	, m_on_cancel(on_cancel)
	, m_app(app)
	, m_state(state)
	, m_ui(ui)
	, m_map_directory(util::FS::GetCurrentDirectory(platform::PATH_SEPARATOR) + platform::PATH_SEPARATOR +
		  std::string(backend::map::map_constants.maps_directory))
	, m_map_filename(std::string(backend::map::map_constants.default_map_name) +
		  std::string(backend::map::map_constants.map_file_extension)) {}

Game::~Game() {
	if (m_is_initialized) {
		Log("WARNING: game task destroyed while still running");
	}
	// What Stop frees, when it never ran; nothing once it has.
	Stop();
}

// Lifecycle.

void Game::Start() {
	// A shared cell that holds this object's address. Error popups copy the cell rather than the
	// address, and Stop empties it, so a popup closed after that finds no game to act on.
	m_self = std::make_shared<Game*>(this);
	m_is_failed = false;
	m_random = new util::random::Random(0);
	auto* config = g_engine->GetConfig();
	// Applies only to the master of the game, and comes before MT_Init is requested at the end of
	// Start.
	if (m_state && m_state->IsMaster() && config && config->HasLaunchFlag(config::Config::LF_QUICKSTART_MAP_FILE)) {
		m_state->settings.global.map.type = backend::settings::MapSettings::MAP_MAPFILE;
		m_state->settings.global.map.filename = config->GetQuickstartMapFile();
	}
	// The order follows the constructors: the sprite manager takes the scene and the text manager
	// takes the sprite manager. Stop deletes these three the other way round.
	m_world_scene = new scene::Scene("World", scene::SCENE_TYPE_WORLD);
	g_engine->GetGraphics()->AddScene(m_world_scene);
	m_ism = new sprite::InstancedSpriteManager(m_world_scene);
	m_itm = new text::InstancedTextManager(m_ism);
	m_fm = new faction::FactionManager(this);
	m_tm = new tile::TileManager();
	m_um = new unit::UnitManager(this);
	m_bm = new base::BaseManager(this);
	m_rm = new resource::ResourceManager(this);
	m_minimap = new widget::Minimap(this, m_ui);
	m_tile_preview = new widget::TilePreview(this, m_ui);
	m_tile_resources = new widget::TileResources(this, m_ui);
	m_unit_preview = new widget::UnitPreview(this, m_ui);
	m_base_preview = new widget::BasePreview(this, m_ui);
	m_app->ShowLoader("Starting game");
	// Nothing waits here. PollInitRequest picks the answer up during a later Iterate.
	m_init_request_id = g_engine->GetGame()->MT_Init();
}

// Ends everything in dependency order: callbacks and requests first, then the scene's contents,
// the widgets, the managers, and last the scene with its lights. Pointers are nulled and
// containers cleared along the way, so the run from the destructor finds nothing left to free.
void Game::Stop() {
	*m_self = nullptr;
	// Includes a pending save, which CancelRequests leaves alone, because after Stop there is no
	// polling to receive its answer.
	for (auto* id : { &m_init_request_id, &m_map_data_request_id, &m_reset_request_id,
			 &m_frontend_requests_request_id, &m_backend_requests_request_id, &m_save_map_request_id }) {
		Cancel(*id);
	}
	// Has to come before the deletions below, since Deinitialize still uses the unit and tile
	// managers and the world scene.
	if (m_is_initialized) {
		Deinitialize();
	}
	DestroyWidgets();
	DestroyAnimations();
	// Deinitialize has already emptied this if it ran; otherwise the slots are freed here. They
	// were given factions, so they go before the faction manager.
	for (auto& [index, slot] : m_slots) {
		delete slot;
	}
	m_slots.clear();
	delete m_um;
	m_um = nullptr;
	delete m_bm;
	m_bm = nullptr;
	delete m_rm;
	m_rm = nullptr;
	delete m_tm;
	m_tm = nullptr;
	delete m_fm;
	m_fm = nullptr;
	delete m_itm;
	m_itm = nullptr;
	delete m_ism;
	m_ism = nullptr;
	// The scene leaves the graphics before it is deleted, so that drawing does not reach a deleted
	// scene.
	if (m_world_scene) {
		g_engine->GetGraphics()->RemoveScene(m_world_scene);
		delete m_world_scene;
		m_world_scene = nullptr;
	}
	// Deleted after the scene, which was given both lights and would otherwise hold pointers to
	// deleted ones.
	delete m_light_a;
	m_light_a = nullptr;
	delete m_light_b;
	m_light_b = nullptr;
	delete m_random;
	m_random = nullptr;
}

void Game::DestroyWidgets() {
	// Elements removed later must not reach a module that is gone.
	for (auto& [type, elements] : m_widget_objects) {
		// The elements belong to the UI and may live longer than this object, so their handlers
		// are cleared while the bindings still list them.
		for (auto& [element, id] : elements) {
			element->SetRemoveHandler(nullptr);
		}
	}
	m_widget_objects.clear();
	m_object_widgets.clear();
	delete m_minimap;
	m_minimap = nullptr;
	delete m_tile_preview;
	m_tile_preview = nullptr;
	delete m_tile_resources;
	m_tile_resources = nullptr;
	delete m_unit_preview;
	m_unit_preview = nullptr;
	delete m_base_preview;
	m_base_preview = nullptr;
}

// Takes the id by reference so that it can set it to 0, the mark for no request. Calling it again
// for the same id does nothing.
void Game::Cancel(uint64_t& request_id) {
	if (request_id) {
		// Never waits: this may run in script work, which the game thread's
		// answer (an initialisation, a reset) may itself be waiting for.
		g_engine->GetGame()->MT_Abandon(request_id);
		request_id = 0;
	}
}

// One pass of the view. The polls above the check must run without a scene, because they are what
// builds one, saves a map or finishes leaving. Map data that arrives in this pass sets the flag,
// so the rest of the pass already works on the new scene.
void Game::Iterate() {
	PollInitRequest();
	PollMapDataRequest();
	PollResetRequest();
	PollSaveMapRequest();
	IterateAnimations();
	// Everything below needs what Initialize builds: tiles, camera and terrain actor. Animation
	// reports queued above wait in m_backend_requests until then.
	if (!m_is_initialized) {
		return;
	}
	PollFrontendRequests();
	PollBackendRequests();
	PollPicking();
	GetMinimapTextureResult();
	IterateCamera();
	// The map holds actors of several kinds; those that do not derive from the frontend's Actor
	// have no Iterate and are passed over.
	for (auto& [actor, instanced] : m_instanced_actors) {
		if (auto* frontend_actor = dynamic_cast<actor::Actor*>(actor)) {
			frontend_actor->Iterate();
		}
	}
	m_um->Iterate();
}

// Shared ending for the start and map data answers. The response is freed after on_success has
// returned, so the callback may read its data, and must take out whatever it wants to keep. A
// canceled or failed answer leaves the game through CancelGame.
void Game::Conclude(MT_Response& response, const std::function<void(MT_Response& response)>& on_success) {
	auto* game = g_engine->GetGame();
	switch (response.result) {
		case backend::R_SUCCESS:
			on_success(response);
			break;
		case backend::R_CANCELED:
		case backend::R_ERROR:
			CancelGame();
			break;
		default:
			// Freed here as well, because the throw on the next line skips the common call at the
			// end.
			game->DestroyResponse(response);
			UnknownResult(response);
	}
	game->DestroyResponse(response);
}

void Game::PollInitRequest() {
	if (!m_init_request_id) {
		return;
	}
	auto* game = g_engine->GetGame();
	auto response = game->MT_GetResponse(m_init_request_id);
	if (response.result == backend::R_NONE) {
		return;
	}
	// Cleared before Conclude, as CancelGame would otherwise abandon a request that has already
	// been answered.
	m_init_request_id = 0;
	Conclude(response, [this, game](MT_Response& response) {
		// The state is let go once the game has started. A CancelGame after this point finds none
		// and skips its disconnect.
		m_state = nullptr;
		m_slot_index = response.data.slot_num;
		m_map_data_request_id = game->MT_GetMapData();
	});
}

void Game::PollMapDataRequest() {
	if (!m_map_data_request_id) {
		return;
	}
	auto* game = g_engine->GetGame();
	auto response = game->MT_GetResponse(m_map_data_request_id);
	if (response.result == backend::R_NONE) {
		return;
	}
	// The map is not ready yet: the same question is asked again under a new id and the loader
	// stays up.
	if (response.result == backend::R_PENDING) {
		m_map_data_request_id = game->MT_GetMapData();
		game->DestroyResponse(response);
		return;
	}
	// Hidden before Conclude, since a failed answer makes ExitGame show the loader again with its
	// own text, which must stay.
	m_app->HideLoader();
	m_map_data_request_id = 0;
	Conclude(response, [this, game](MT_Response& response) {
		// Called at most once. It is moved out and cleared before the call, so neither later map
		// data nor a call back into this object can run it again.
		if (m_on_start) {
			const auto on_start = std::move(m_on_start);
			m_on_start = nullptr;
			on_start();
		}
		// New map data for a running game replaces its scene, so the old one is taken down
		// completely first.
		if (m_is_initialized) {
			Deinitialize();
		}
		auto* data = response.data.map_data;
		// A table missing from the answer is read as an empty one, which lets BuildMap take plain
		// references.
		static const sprite_actors_t no_actors;
		static const sprite_instances_t no_instances;
		static const sprite_removals_t no_removals;
		static const backend::map::tile::Records<backend::map::tile::Tile> no_tiles;
		static const backend::map::tile::Records<backend::map::tile::TileState> no_tile_states;
		const types::Vec2<size_t> map_size = { data->map_width, data->map_height };
		// The tables are the map's, which the game thread may delete at any
		// moment (a reset, a stop at shutdown) unless it is read through the
		// module.
		const auto build_map = [this, game, data, &map_size]() {
			// False means the map was gone and BuildMap did not run; Initialize passes this on to
			// the code below.
			return game->ReadMapTables(*data, [&]() {
				BuildMap(map_size, data->sprite_actors ? *data->sprite_actors : no_actors,
					data->sprite_instances ? *data->sprite_instances : no_instances,
					data->sprite_instances_to_remove ? *data->sprite_instances_to_remove : no_removals,
					data->tiles ? *data->tiles : no_tiles, data->tile_states ? *data->tile_states : no_tile_states);
			});
		};
		// The scene owns them from the start of its building.
		auto* texture = std::exchange(data->terrain_texture, nullptr);
		// Setting the response's pointers to null keeps the DestroyResponse at the end of Conclude
		// from finding objects the scene now holds.
		auto* mesh = std::exchange(data->terrain_mesh, nullptr);
		auto* data_mesh = std::exchange(data->terrain_data_mesh, nullptr);
		try {
			if (!Initialize(map_size, texture, mesh, data_mesh, build_map)) {
				// Its game was reset or stopped meanwhile: so is this one.
				Log("Map gone before its scene was built");
				// The initialized flag is still false at this point, but camera, terrain and
				// perhaps sprites exist; Deinitialize checks for the parts that may be missing.
				Deinitialize();
				CancelGame();
				return;
			}
		} catch (const std::runtime_error& e) {
			// A picture of the installation that the scene draws with failed
			// to load: the game fails, not the program.
			Deinitialize();
			// Comes after Deinitialize, so StopMapInput meets no terrain actor here and checks for
			// that.
			FailGame(e.what());
			return;
		}
		UpdateCameraLimits();
		UpdateWorldInstances();
		// The capture is made through the terrain actor, which exists only after Initialize.
		// GetMinimapTextureResult collects the picture later.
		RequestMinimapTexture();
	});
}

// Last step of ExitGame: when the game thread has finished the reset, the callback stored there
// decides where the program goes next.
void Game::PollResetRequest() {
	if (!m_reset_request_id) {
		return;
	}
	auto* game = g_engine->GetGame();
	auto response = game->MT_GetResponse(m_reset_request_id);
	if (response.result == backend::R_NONE) {
		return;
	}
	m_app->HideLoader();
	m_reset_request_id = 0;
	game->DestroyResponse(response);
	if (response.result != backend::R_SUCCESS) {
		UnknownResult(response);
	}
	// Taken out and cleared before it runs. A moved-from std::function has no specified content,
	// so it is nulled explicitly; other code tests this member to see whether the game is being
	// left.
	const auto on_game_exit = std::move(m_on_game_exit);
	m_on_game_exit = nullptr;
	if (on_game_exit) {
		on_game_exit();
	}
}

// True means that the save was requested, not that it is written; the outcome shows up in
// PollSaveMapRequest. A second call is refused while the first has no answer.
bool Game::SaveMap(const std::string& path) {
	if (m_save_map_request_id) {
		return false;
	}
	m_save_map_request_id = g_engine->GetGame()->MT_SaveMap(path);
	return true;
}

// Runs with or without a scene. A failed save shows a popup whose closing does nothing, so the
// game goes on, unlike the errors that go through ShowErrorThenQuit.
void Game::PollSaveMapRequest() {
	if (!m_save_map_request_id) {
		return;
	}
	auto* game = g_engine->GetGame();
	auto response = game->MT_GetResponse(m_save_map_request_id);
	if (response.result == backend::R_NONE) {
		return;
	}
	m_save_map_request_id = 0;
	if (response.result == backend::R_SUCCESS) {
		Log("Map saved to " + Text(response.data.path));
	}
	else if (response.result == backend::R_ERROR) {
		const std::string error = Text(response.data.error_text);
		Log("Saving map failed: " + error);
		m_app->ShowError(error, []() {});
	}
	else {
		game->DestroyResponse(response);
		UnknownResult(response);
	}
	game->DestroyResponse(response);
}

// Advances the running animations and reports those that are done, as the game waits for that
// report. The id is read before the entry is erased, and erase returns the next position, so none
// is skipped.
void Game::IterateAnimations() {
	for (auto it = m_running_animations.begin(); it != m_running_animations.end();) {
		it->second->Iterate();
		if (it->second->IsFinished()) {
			m_backend_requests.push_back(BackendRequest(BackendRequest::BR_ANIMATION_FINISHED));
			m_backend_requests.back().running_animation_id = it->first;
			delete it->second;
			it = m_running_animations.erase(it);
		} else {
			++it;
		}
	}
}

// Keeps one question open with the game thread: the first call only asks, later calls apply the
// answer in order and ask again at once.
void Game::PollFrontendRequests() {
	if (m_is_failed) {
		return;
	}
	auto* game = g_engine->GetGame();
	if (!m_frontend_requests_request_id) {
		m_frontend_requests_request_id = game->MT_GetFrontendRequests();
		return;
	}
	auto response = game->MT_GetResponse(m_frontend_requests_request_id);
	if (response.result == backend::R_NONE) {
		return;
	}
	m_frontend_requests_request_id = 0;
	try {
		if (response.result == backend::R_SUCCESS && response.data.frontend_requests) {
			const auto& requests = *response.data.frontend_requests;
			for (auto it = requests.begin(); it != requests.end(); ++it) {
				ApplyRequest(*it);
				// Applying a request may end the game. If the second of five requests is a quit,
				// the other three are not applied, and only the errors among them are logged.
				if (m_on_game_exit || m_is_failed) {
					// The rest is dropped with the game, but an error is no
					// less reported for coming too late to be shown.
					for (++it; it != requests.end(); ++it) {
						if (it->type == FrontendRequest::FR_ERROR) {
							LogError(*it);
						}
					}
					break;
				}
			}
		}
	} catch (...) {
		// Frees the answer before the exception goes on, since the normal call below is then not
		// reached.
		game->DestroyResponse(response);
		throw;
	}
	game->DestroyResponse(response);
	// When the game is being left, ExitGame has already abandoned its requests, and a new one must
	// not be opened beside the reset.
	if (!m_on_game_exit && !m_is_failed) {
		m_frontend_requests_request_id = game->MT_GetFrontendRequests();
	}
}

void Game::ApplyRequest(const FrontendRequest& request) {
	// Whatever a request cannot be shown for (a file that fails to load, an
	// id or a form this view does not hold) ends the game, not the program.
	try {
		ProcessRequest(request);
	} catch (const std::exception& e) {
		FailGame(e.what());
	} catch (...) {
		FailGame("Failed to show a change of the game");
	}
}

// Only the first failure counts, so one popup appears however many follow. The flag stops frontend
// requests and player input, while Iterate goes on polling, which leaving the game depends on.
void Game::FailGame(const std::string& text) {
	if (m_is_failed) {
		return;
	}
	m_is_failed = true;
	StopMapInput();
	ShowErrorThenQuit(text);
}

// Drops input that is half done: a pick without its answer, a drag, a held zoom key, edge
// scrolling and a camera move. Without this they would carry on behind the popup, as the handlers
// no longer accept the releases that end them.
void Game::StopMapInput() {
	if (m_picking_request_id && m_terrain_actor) {
		m_terrain_actor->GetMeshActor()->CancelRequest(m_picking_request_id);
	}
	m_picking_request_id = 0;
	m_is_dragging = false;
	m_zoom_key_direction = 0.0f;
	m_scroller.Stop();
	m_edge_velocity = { 0.0f, 0.0f };
	m_edge_timer.Stop();
}

// Prefers the stack trace and falls back to the error's text, which may be null.
void Game::LogError(const FrontendRequest& request) {
	const auto& error = request.data.error;
	Log(error.stacktrace ? *error.stacktrace : Text(error.what));
}

// The game is left when the player closes the popup, not before. The callback goes through the
// shared cell, since Stop may have run by then.
void Game::ShowErrorThenQuit(const std::string& text) {
	const auto self = m_self;
	m_app->ShowError(text, [self]() {
		auto* game = *self;
		// Closed while the game is already being left there is nothing more
		// to do.
		if (game && !game->m_on_game_exit) {
			// Quit runs once the reset has been answered, so the program does not move on while
			// the old game is still being taken apart.
			game->ExitGame([game]() {
				game->Quit();
			});
		}
	});
}

// One batch is under way at a time. Reports queued while it is unanswered collect in
// m_backend_requests and leave together in the next batch.
void Game::PollBackendRequests() {
	auto* game = g_engine->GetGame();
	if (m_backend_requests_request_id) {
		auto response = game->MT_GetResponse(m_backend_requests_request_id);
		if (response.result == backend::R_NONE) {
			return;
		}
		m_backend_requests_request_id = 0;
		game->DestroyResponse(response);
	}
	if (!m_backend_requests.empty()) {
		m_backend_requests_request_id = game->MT_SendBackendRequests(m_backend_requests);
		m_backend_requests.clear();
	}
}

// Leaving the game.

void Game::ExitGame(const std::function<void()>& on_game_exit) {
	// First half of leaving; PollResetRequest does the second. Setting the callback also marks the
	// game as being left, which the error popup and PollFrontendRequests check.
	m_app->ShowLoader("Exiting game");
	m_on_game_exit = on_game_exit;
	// An earlier reset that is still unanswered is abandoned too, so after a second call it is the
	// newer callback that runs.
	CancelRequests();
	// The reset deletes the game's map and drops its units and bases on the
	// game thread: from here on nothing of the view may reach them.
	m_game = nullptr;
	m_reset_request_id = g_engine->GetGame()->MT_Reset();
}

// Leaves a game that could not be started or whose map is gone. The disconnect and the cancel
// callback wait until the reset is done.
void Game::CancelGame() {
	ExitGame([this]() {
		// Set only until the start was answered; later cancels have no connection to close here.
		if (m_state) {
			auto* connection = m_state->GetConnection();
			if (connection && connection->IsConnected()) {
				connection->Disconnect("");
			}
		}
		if (m_on_cancel) {
			const auto on_cancel = std::move(m_on_cancel);
			m_on_cancel = nullptr;
			on_cancel();
		}
	});
}

// A program launched with the quickstart flag ends here instead of going to the main menu.
void Game::Quit() {
	auto* config = g_engine->GetConfig();
	if (config && config->HasLaunchFlag(config::Config::LF_QUICKSTART)) {
		g_engine->ShutDown();
	} else {
		m_app->ReturnToMainMenu();
	}
}

// A running map save is not in the list: it is still polled while the game is being left, so its
// result can be logged or shown.
void Game::CancelRequests() {
	for (auto* id : { &m_init_request_id, &m_map_data_request_id, &m_reset_request_id,
			 &m_frontend_requests_request_id, &m_backend_requests_request_id }) {
		Cancel(*id);
	}
}

// Sends a named event to the game. The fields callback fills in the values inside the script
// context, where they can be created; it may be null for an event without fields. Once ExitGame
// has cleared m_game the event is dropped.
void Game::AddEvent(const std::string& name,
	const std::function<void(gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
		std::map<std::string, osk::Value*>&)>& fields) {
	auto* game = m_game;
	if (!game) {
		return;
	}
	// Captures copies, so the work does not depend on this call's locals still existing.
	m_app->WithOSK([game, name, fields](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
					   osk::ExecutionPointer& ep) {
		std::map<std::string, osk::Value*> data;
		if (fields) {
			fields(space, ctx, si, ep, data);
		}
		game->AddEvent(space, ctx, si, ep, name, data);
	});
}

// Turns the view inactive at once rather than waiting for the next status, so clicks select plain
// tiles from here on. The next active status then counts as a change and refreshes the selection.
void Game::CompleteTurn() {
	m_is_turn_active = false;
	AddEvent("complete_turn", nullptr);
}

// For an animation or move that cannot be shown. It queues the same report as a finished
// animation, without which the game would go on waiting.
void Game::SendAnimationFinished(const size_t running_animation_id) {
	m_backend_requests.push_back(BackendRequest(BackendRequest::BR_ANIMATION_FINISHED));
	m_backend_requests.back().running_animation_id = running_animation_id;
}

// Services.

Slot* Game::GetSlot(const size_t index) const {
	// An unknown index throws instead of giving null, so callers need no check but must ask after
	// the slot was defined.
	const auto it = m_slots.find(index);
	if (it == m_slots.end()) {
		throw std::out_of_range("slot " + std::to_string(index) + " was never defined");
	}
	return it->second;
}

// Only records the tile. Marker, events and previews belong to SelectTileOrUnit.
void Game::SetSelectedTile(tile::Tile* tile) {
	m_tm->SetSelectedTile(tile);
}

// Removes the marker and both selections without telling the scripts, so the previews keep what
// they last showed.
void Game::ClearSelection() {
	if (m_tile_selection) {
		RemoveInstancedActor(m_tile_selection);
		m_tile_selection = nullptr;
	}
	m_um->DeselectUnit();
	m_tm->DeselectTile();
}

// Looks again at the selected tile for a unit to select. A null unit becomes id 0, which asks for
// the tile's most important one; with none there, or outside an active turn, the tile itself is
// selected.
void Game::ReselectTile(unit::Unit* unit) {
	m_selection_mode = SM_UNIT;
	SelectTileOrUnit(m_tm->GetSelectedTile(), unit ? unit->GetId() : 0);
}

unit::Unit* Game::GetSelectedTileMostImportantUnit() const {
	auto* tile = m_tm->GetSelectedTile();
	return tile ? tile->GetMostImportantUnit() : nullptr;
}

// Draws the tile with the given unit in mind; previews follow only if it is the selected tile,
// since they show nothing else.
void Game::RenderTile(tile::Tile* tile, unit::Unit* unit) {
	tile->Render(unit ? unit->GetId() : 0);
	if (tile == m_tm->GetSelectedTile()) {
		UpdatePreviews(tile, unit);
	}
}

void Game::RefreshSelectedTilePreviews(unit::Unit* unit) {
	if (auto* tile = m_tm->GetSelectedTile()) {
		UpdatePreviews(tile, unit);
	}
}

// Does nothing for a tile that is not selected, so callers may pass any tile that changed.
void Game::RefreshTilePreviews(tile::Tile* tile, unit::Unit* unit) {
	if (tile == m_tm->GetSelectedTile()) {
		UpdatePreviews(tile, unit);
	}
}

// Keeps two maps in step: from element to object id, and from object id to its elements. An
// element shows one object per widget type, so moving it from object 7 to 9 takes it out of 7's
// set before it joins 9's, then redraws 9's widgets. Binding the same object again changes and
// redraws nothing.
void Game::BindObjectWidget(const uint32_t widget_type, const size_t object_id, ui::dom::Widget* element) {
	auto& objects = m_widget_objects[widget_type];
	const auto bound = objects.find(element);
	if (bound != objects.end()) {
		if (bound->second == object_id) {
			return;
		}
		m_object_widgets[widget_type][bound->second].erase(element);
		objects.erase(bound);
	}
	objects.emplace(element, object_id);
	m_object_widgets[widget_type][object_id].insert(element);
	RefreshObjectWidgets(widget_type, object_id);
}

// An unknown widget type is ignored, but under a known type the element has to be bound: at()
// throws otherwise. UnbindRemovedObjectWidget checks this first.
void Game::UnbindObjectWidget(const uint32_t widget_type, ui::dom::Widget* element) {
	const auto objects = m_widget_objects.find(widget_type);
	if (objects == m_widget_objects.end()) {
		return;
	}
	const size_t object_id = objects->second.at(element);
	m_object_widgets[widget_type][object_id].erase(element);
	objects->second.erase(element);
}

// An element may be bound under more than one type, so all types are searched. Unbinding erases
// from the inner map only, which leaves this loop over the outer one valid.
void Game::UnbindRemovedObjectWidget(ui::dom::Widget* element) {
	for (auto& [widget_type, objects] : m_widget_objects) {
		if (objects.contains(element)) {
			UnbindObjectWidget(widget_type, element);
		}
	}
}

// Uses find so that asking creates no empty entries.
bool Game::IsObjectWidgetBound(const uint32_t widget_type, ui::dom::Widget* element, const size_t object_id) const {
	const auto objects = m_widget_objects.find(widget_type);
	if (objects == m_widget_objects.end()) {
		return false;
	}
	const auto it = objects->second.find(element);
	return it != objects->second.end() && it->second == object_id;
}

void Game::RefreshObjectWidgets(const uint32_t widget_type, const size_t object_id) {
	const auto types = m_object_widgets.find(widget_type);
	if (types == m_object_widgets.end()) {
		return;
	}
	const auto it = types->second.find(object_id);
	// Unbinding leaves an empty set behind, so an entry alone does not mean there is something to
	// draw.
	if (it == types->second.end() || it->second.empty()) {
		return;
	}
	// Hidden elements, or elements that took another type since, are not
	// drawn into; a copy, as a redraw may run scripts that bind or unbind.
	std::vector<ui::dom::Widget*> elements;
	for (auto* element : it->second) {
		if (element->IsVisible() && element->GetType() == widget_type) {
			elements.push_back(element);
		}
	}
	if (widget_type == widget::UnitPreview::kType && m_unit_preview) {
		// Looked up once for all elements. A unit that no longer exists gives null, which is
		// passed on to the widget.
		const auto* unit = m_um ? m_um->GetUnitById(object_id) : nullptr;
		for (auto* element : elements) {
			m_unit_preview->Update(element, unit);
		}
	} else if (widget_type == widget::BasePreview::kType && m_base_preview) {
		const auto* base = m_bm ? m_bm->GetBaseById(object_id) : nullptr;
		for (auto* element : elements) {
			m_base_preview->Update(element, base);
		}
	}
}

// The map repeats along x with period w, so a target also stands one period to either side. With w
// = 20, a target at -9 and a reference at 8, the copy at 11 is 3 away instead of 17, so x becomes
// 11. At equal distance the original stays.
types::Vec3 Game::GetCloserCoords(const types::Vec3& target, const types::Vec3& reference) const {
	const float w = static_cast<float>(m_map_size.x) * 0.5f * TileScale().x;
	const float wrapped = reference.x > 0.0f ? target.x + w : target.x - w;
	types::Vec3 result = target;
	if (std::fabs(wrapped - reference.x) < std::fabs(target.x - reference.x)) {
		result.x = wrapped;
	}
	return result;
}

// Fires a script event on the game or its map. The arguments are built by the args callback, which
// may be null, and nothing happens once the game is being left.
void Game::Trigger(trigger_target_t target, const std::string& event, const event_args_t& args) {
	backend::Game* game = m_game;
	auto* state = game ? game->GetState() : nullptr;
	if (!state) {
		return;
	}
	state->WithOSK(state, [state, game, target, event, args](gc::Space*, osk::context::Context*, const osk::si_t&,
							  osk::ExecutionPointer&) {
		// Found here, in script work, which the map's replacement and
		// deletion never overlap; the module outlives every game.
		osk::GCWrappable* object = game;
		// The game is the default target; a map that does not exist yet, or no longer does, gives
		// null and the event is dropped below.
		if (target == TT_MAP) {
			object = game->GetMap();
		}
		if (object) {
			state->TriggerObject(object, event, args);
		}
	});
}

// Request processing.

void Game::InitSlot(const size_t slot_index, faction::Faction* faction) {
	// Slot definitions may arrive more than once; the first Slot stays, with the faction it was
	// made with.
	if (m_slots.find(slot_index) == m_slots.end()) {
		Log("Initializing slot: " + std::to_string(slot_index));
		m_slots.emplace(slot_index, new Slot(slot_index, faction));
	}
}

void Game::DefineAnimation(const backend::animation::Def* def) {
	Log("Defining animation definition: " + def->id);
	// An id that is already defined keeps its definition.
	if (m_animation_defs.find(def->id) == m_animation_defs.end()) {
		m_animation_defs.emplace(def->id, new animation::AnimationDef(m_ism, def));
	}
}

// The definition leaves the table, so new showings no longer find it, but it is not deleted:
// running animations were given a pointer to it. DestroyAnimations frees it.
void Game::UndefineAnimation(const std::string& id) {
	Log("Undefining animation definition: " + id);
	const auto it = m_animation_defs.find(id);
	if (it != m_animation_defs.end()) {
		m_undefined_animation_defs.push_back(it->second);
		m_animation_defs.erase(it);
	}
}

// An id that is already running is left alone; replacing its entry would lose the first animation.
void Game::ShowAnimation(
	animation::AnimationDef* def, const size_t running_animation_id, const types::Vec3& render_coords) {
	if (m_running_animations.find(running_animation_id) == m_running_animations.end()) {
		m_running_animations.emplace(
			running_animation_id, new animation::Animation(running_animation_id, def, render_coords));
	}
}

// Ends the animation without the finished report that IterateAnimations queues. An id that has
// already finished is ignored.
void Game::AbortAnimation(const size_t running_animation_id) {
	const auto it = m_running_animations.find(running_animation_id);
	if (it != m_running_animations.end()) {
		delete it->second;
		m_running_animations.erase(it);
	}
}

// Applies one change from the game to the view. Requests build on earlier ones: slots look up
// factions, and showings look up definitions. Exceptions thrown here reach ApplyRequest, which
// turns them into a failed game.
void Game::ProcessRequest(const FrontendRequest& request) {
	const auto& d = request.data;
	switch (request.type) {
		case FrontendRequest::FR_QUIT: {
			ExitGame([this]() {
				Quit();
			});
			break;
		}
		case FrontendRequest::FR_ERROR: {
			// Logged at once, while the popup shows only the short text. Unlike FailGame this does
			// not set the failed flag, so later requests are still applied under the popup.
			LogError(request);
			ShowErrorThenQuit(Text(d.error.what));
			break;
		}
		case FrontendRequest::FR_UPDATE_TILES: {
			if (!d.update_tiles.tile_updates) {
				break;
			}
			for (const auto& update : *d.update_tiles.tile_updates) {
				auto* tile = m_tm->GetTile(update.tile->x, update.tile->y);
				Log("Updating tile: " + tile->GetCoords().ToString());
				tile->Update(update.tile, update.tile_state);
			}
			break;
		}
		case FrontendRequest::FR_TURN_STATUS: {
			m_turn_status = d.turn_status.status;
			// A turn whose work is done stays active until the player completes it, so units can
			// still be selected.
			const bool active = m_turn_status == TS_ACTIVE || m_turn_status == TS_TURN_COMPLETE;
			if (active != m_is_turn_active) {
				m_is_turn_active = active;
				// Refreshes when the turn becomes active, not when it ends, and not before there
				// is a scene.
				if (m_is_initialized && active) {
					m_um->RefreshSelection();
				}
			}
			break;
		}
		case FrontendRequest::FR_TURN_ADVANCE: {
			m_turn_id = d.turn_advance.turn_id;
			// The game's "turn" is the rules' and fires on the master alone;
			// every seat's interface follows the turn from here.
			if (m_game) {
				const auto turn = static_cast<int64_t>(m_turn_id);
				const int64_t year = backend::turn::YearOf(m_turn_id);
				Trigger(TT_GAME, "turn_advance",
					[turn, year](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
						std::map<std::string, osk::Value*>& args) {
						args.emplace("turn", new osk::value::Int(space, turn));
						args.emplace("year", new osk::value::Int(space, year));
					});
			}
			break;
		}
		case FrontendRequest::FR_FACTION_DEFINE: {
			// A missing list is treated as nothing to define.
			if (d.faction_define.factions) {
				for (const auto& faction : *d.faction_define.factions) {
					m_fm->DefineFaction(&faction);
				}
			}
			break;
		}
		case FrontendRequest::FR_SLOT_DEFINE: {
			if (d.slot_define.slotdefs) {
				for (const auto& slotdef : *d.slot_define.slotdefs) {
					auto* faction = m_fm->GetFactionById(slotdef.faction_id);
					// Does nothing for a known slot, while the two calls after it run for every
					// definition received.
					InitSlot(slotdef.slot_index, faction);
					m_um->DefineSlotBadges(slotdef.slot_index, faction);
					m_bm->DefineSlot(slotdef.slot_index, faction);
				}
			}
			break;
		}
		case FrontendRequest::FR_ANIMATION_DEFINE: {
			types::Buffer buffer(Text(d.animation_define.serialized_animation));
			// The unserialized definition is a temporary of this case and is freed at its end.
			std::unique_ptr<backend::animation::Def> def(backend::animation::Def::Unserialize(buffer));
			DefineAnimation(def.get());
			break;
		}
		case FrontendRequest::FR_ANIMATION_UNDEFINE: {
			UndefineAnimation(Text(d.animation_undefine.animation_id));
			break;
		}
		case FrontendRequest::FR_ANIMATION_SHOW: {
			const size_t id = d.animation_show.running_animation_id;
			const auto def = m_animation_defs.find(Text(d.animation_show.animation_id));
			if (def == m_animation_defs.end()) {
				// Nothing can be shown, and the game waits for the showing.
				SendAnimationFinished(id);
			} else {
				ShowAnimation(def->second, id, d.animation_show.render_coords);
			}
			break;
		}
		case FrontendRequest::FR_ANIMATION_ABORT: {
			AbortAnimation(d.animation_abort.running_animation_id);
			break;
		}
		case FrontendRequest::FR_TILE_SELECT: {
			auto* tile = m_tm->GetTile(d.tile_select.tile_x, d.tile_select.tile_y);
			// Tile mode ignores units and bases on the tile, so the tile itself is selected.
			m_selection_mode = SM_TILE;
			SelectTileOrUnit(tile, 0);
			break;
		}
		case FrontendRequest::FR_UNIT_SELECT: {
			auto* unit = m_um->GetUnitById(d.unit_select.unit_id);
			// A unit that is gone or cannot act is passed over, and the view stays where it is.
			if (unit && unit->IsActive()) {
				m_um->SelectUnit(unit, true);
				ScrollToTile(unit->GetTile(), true);
			}
			break;
		}
		case FrontendRequest::FR_BASE_SELECT: {
			if (auto* base = m_bm->GetBaseById(d.base_select.base_id)) {
				m_bm->SelectBase(base);
				ScrollToTile(base->GetTile(), true);
			}
			break;
		}
		case FrontendRequest::FR_UNIT_DEFINE: {
			types::Buffer buffer(Text(d.unit_define.serialized_unitdef));
			std::unique_ptr<backend::unit::Def> def(backend::unit::Def::Unserialize(buffer));
			m_um->DefineUnit(def.get(), d.unit_define.form);
			break;
		}
		case FrontendRequest::FR_UNIT_UNDEFINE: {
			m_um->UndefineUnit(Text(d.unit_undefine.unitdef_id));
			break;
		}
		case FrontendRequest::FR_UNIT_SPAWN: {
			const auto& s = d.unit_spawn;
			m_um->SpawnUnit(s.unit_id, Text(s.unitdef_id), s.unitdef_form, s.slot_index, { s.tile_x, s.tile_y }, s.render_coords,
				s.movement, s.morale, Text(s.morale_string), s.health);
			break;
		}
		case FrontendRequest::FR_UNIT_DESPAWN: {
			m_um->DespawnUnit(d.unit_despawn.unit_id);
			break;
		}
		case FrontendRequest::FR_UNIT_UPDATE: {
			const auto& u = d.unit_update;
			auto* unit = m_um->GetUnitById(u.unit_id);
			// The unit may already have been despawned in the view; an update for it has nothing
			// to change.
			if (!unit) {
				break;
			}
			// The tile it names may be the one a move left: the view ends a
			// move on its own clock, the game only once told. The unit is
			// refreshed where it stands; the game's update after its own end
			// of the move names the new tile.
			unit->SetMovement(u.movement);
			unit->SetHealth(u.health);
			unit->Refresh();
			break;
		}
		case FrontendRequest::FR_UNIT_MOVE: {
			const auto& m = d.unit_move;
			auto* unit = m_um->GetUnitById(m.unit_id);
			auto* tile = m_tm->GetTile(m.dst_tile_x, m.dst_tile_y);
			if (unit) {
				m_um->MoveUnit(unit, tile, m.running_animation_id);
			} else {
				// No unit to show moving; the game waits for the move all the same.
				SendAnimationFinished(m.running_animation_id);
			}
			break;
		}
		case FrontendRequest::FR_BASE_POP_DEFINE: {
			types::Buffer buffer(Text(d.base_pop_define.serialized_popdef));
			std::unique_ptr<backend::base::PopDef> def(backend::base::PopDef::Unserialize(buffer));
			m_bm->DefinePop(def.get(), d.base_pop_define.form);
			break;
		}
		case FrontendRequest::FR_BASE_POP_UNDEFINE: {
			m_bm->UndefinePop(Text(d.base_pop_undefine.popdef_id));
			break;
		}
		case FrontendRequest::FR_BASE_SPAWN: {
			const auto& s = d.base_spawn;
			m_bm->SpawnBase(s.base_id, s.slot_index, { s.tile_x, s.tile_y }, s.render_coords, Text(s.name));
			break;
		}
		case FrontendRequest::FR_BASE_DESPAWN: {
			m_bm->DespawnBase(d.base_despawn.base_id);
			break;
		}
		case FrontendRequest::FR_BASE_UPDATE: {
			const auto& u = d.base_update;
			// Static, so the reference given to UpdateBase stays valid when the request carries no
			// list.
			static const FrontendRequest::pops_t no_pops;
			m_bm->UpdateBase(u.base_id, u.slot_index, Text(u.faction_id), Text(u.name), u.pops ? *u.pops : no_pops);
			break;
		}
		case FrontendRequest::FR_RESOURCE_DEFINE: {
			types::Buffer buffer(Text(d.resource_define.serialized_resource));
			std::unique_ptr<backend::resource::Resource> resource(backend::resource::Resource::Unserialize(buffer));
			m_rm->DefineResource(resource.get());
			break;
		}
		case FrontendRequest::FR_RESOURCE_UNDEFINE: {
			m_rm->UndefineResource(Text(d.resource_undefine.resource_id));
			break;
		}
		case FrontendRequest::FR_NO_RESOURCE_DEFINE: {
			types::Buffer buffer(Text(d.no_resource_define.serialized_resource));
			m_rm->DefineNoResource(buffer);
			break;
		}
		case FrontendRequest::FR_NO_RESOURCE_UNDEFINE: {
			m_rm->UndefineNoResource();
			break;
		}
		case FrontendRequest::FR_LOADER_SHOW: {
			m_app->ShowLoader(Text(d.loader_show.text));
			break;
		}
		case FrontendRequest::FR_LOADER_TEXT: {
			m_app->SetLoaderText(Text(d.loader_text.text));
			break;
		}
		case FrontendRequest::FR_LOADER_HIDE: {
			m_app->HideLoader();
			break;
		}
		default:
			// Reaches ApplyRequest and ends the game, so a request type without a case here does
			// not go unnoticed.
			throw std::runtime_error("unexpected frontend request type: " + std::to_string(request.type));
	}
}

// Running animations go first, because they were created with pointers to the definitions deleted
// after them.
void Game::DestroyAnimations() {
	for (auto& [id, animation] : m_running_animations) {
		delete animation;
	}
	m_running_animations.clear();
	for (auto& [id, def] : m_animation_defs) {
		delete def;
	}
	m_animation_defs.clear();
	for (auto* def : m_undefined_animation_defs) {
		delete def;
	}
	m_undefined_animation_defs.clear();
}

// The map scene.

bool Game::Initialize(const types::Vec2<size_t>& map_size, types::texture::Texture* terrain_texture,
	types::mesh::Render* terrain_mesh, types::mesh::Data* terrain_data_mesh, const std::function<bool()>& build_map) {
	// Builds the scene in dependency order: camera and lights, terrain, map contents, input, view
	// limits, first selection. m_is_initialized is set near the end, so a false return or an
	// exception leaves a partial scene that the caller must clear with Deinitialize.
	m_game = g_engine->GetGame();
	Log("Initializing game");

	m_camera = new scene::Camera(scene::Camera::CT_ORTHOGRAPHIC);
	// These are -pi/2 and 3*pi/4. The angle is kept in a member because the minimap's camera looks
	// at the terrain the same way.
	m_camera_angle = { -1.5707964f, 2.3561945f, 0.0f };
	m_camera->SetAngle(m_camera_angle);
	m_world_scene->SetCamera(m_camera);
	// A rebuilt scene finds the lights still in place and only sets their positions and colours
	// again.
	if (!m_light_a) {
		m_light_a = new scene::Light();
		m_light_b = new scene::Light();
		m_world_scene->AddLight(m_light_a);
		m_world_scene->AddLight(m_light_b);
	}
	m_light_a->SetPosition({ 48.227f, 20.412f, 57.65f });
	m_light_a->SetColor({ 1.6f, 1.8f, 2.0f, 1.0f });
	m_light_b->SetPosition({ 22.412f, 62.227f, 43.35f });
	m_light_b->SetColor({ 2.0f, 1.8f, 1.6f, 1.0f });

	// Kept in a member so that Deinitialize can delete it after the terrain actor that uses it.
	m_terrain_texture = terrain_texture;
	// Nothing reads the terrain's vertices once the GL has them: picking
	// reads the data mesh, and the minimap draws what the GL holds.
	if (terrain_mesh) {
		terrain_mesh->GiveDataWithUpload();
	}
	auto* mesh = new scene::actor::Mesh("MapTerrain", terrain_mesh, scene::actor::Actor::TYPE_MESH);
	mesh->SetTexture(terrain_texture);
	mesh->SetPosition({ 0.0f, 0.0f, 0.0f });
	mesh->SetAngle({ 0.0f, 0.0f, 0.0f });
	mesh->SetDataMesh(terrain_data_mesh);
	m_terrain_actor = new scene::actor::Instanced(mesh);
	// One instance at the origin; the copies that make the map appear endless come from
	// UpdateWorldInstances.
	m_terrain_actor->AddInstance({ 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f });
	m_world_scene->AddActor(m_terrain_actor);

	// Runs before the handlers are registered, so a map that is gone leaves no input handler
	// behind.
	if (!build_map()) {
		return false;
	}

	// Must be set before UpdateViewport, which adds it to the height.
	m_viewport.bottom_overlap = kBottomOverlap;
	if (m_ui) {
		// The camera's handler is registered for the stage before the UI and the map's for the
		// stage after it. Button counting and the end of a drag are therefore in the early one,
		// clicks and movement keys in the late one.
		m_camera_handler = m_ui->AddGlobalEventHandler(ui::UI::GEH_BEFORE,
			[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
				const input::Event& event) {
				return HandleCameraInput(event);
			});
		m_map_handler = m_ui->AddGlobalEventHandler(ui::UI::GEH_AFTER,
			[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
				const input::Event& event) {
				return HandleMapInput(event);
			});
	}
	m_screen_x.SetDstRange(-0.5f, 0.5f);
	m_screen_x.SetOverflow(true);
	m_screen_y.SetDstRange(-0.5f, 0.5f);
	m_screen_y.SetOverflow(true);
	// Comes before the camera limits, which divide by the viewport's ratio.
	UpdateViewport();
	m_last_mouse_position = { m_viewport.window_width * 0.5f, m_viewport.window_height * 0.5f };
	m_camera_position = { 0.0f, -0.25f, 0.1f };
	UpdateCameraLimits();
	// Set after the limits, which may have changed the starting zoom of 0.1 to fit the map.
	m_camera->SetScale({ m_camera_position.z, m_camera_position.z, m_camera_position.z });
	// Registered under this object's address, which Deinitialize uses to remove it. The limits
	// follow the viewport because they are computed from it.
	g_engine->GetGraphics()->AddOnWindowResizeHandler(this, [this](float) {
		UpdateViewport();
		UpdateCameraLimits();
		UpdateWorldInstances();
		RequestMinimapTexture();
	});
	m_is_resize_handler_set = true;
	UpdateCameraPosition();
	UpdateWorldInstances();

	size_t cx = map_size.x / 2;
	const size_t cy = map_size.y / 2;
	// Tiles exist only where x and y are both even or both odd. For an 82x40 map the middle is 41,
	// 20, which is no tile, so 42, 20 is used.
	if ((cx % 2) != (cy % 2)) {
		cx++;
	}
	m_selection_mode = SM_TILE;
	SelectTileOrUnit(m_tm->GetTile(cx, cy), 0);
	m_is_initialized = true;
	// Fired after the flag is set and the first tile is selected, so scripts that react to it find
	// a complete view.
	Trigger(TT_GAME, "start_ui", nullptr);
	return true;
}

// Fills the scene from the map's tables while ReadMapTables keeps them readable, so it must not
// keep references to them for later. Sprites are defined before their instances are placed, and
// the tiles are created before they are updated.
void Game::BuildMap(const types::Vec2<size_t>& map_size, const sprite_actors_t& sprite_actors,
	const sprite_instances_t& sprite_instances, const sprite_removals_t& sprite_removals,
	const backend::map::tile::Records<backend::map::tile::Tile>& tiles,
	const backend::map::tile::Records<backend::map::tile::TileState>& tile_states) {
	Log("Sprites count: " + std::to_string(sprite_actors.size()));
	Log("Sprites instances: " + std::to_string(sprite_instances.size()));
	// The map files its actors under their full keys, which the sprite
	// manager forms again from the actor's own name, cell and cell size.
	for (const auto& [key, sprite_actor] : sprite_actors) {
		DefineTerrainSprite(sprite_actor.name, sprite_actor);
	}
	// The instance table keeps what a second run of the sprite pass over a
	// tile replaced; only the removals tell those apart.
	for (const auto& [id, instance] : sprite_instances) {
		if (!sprite_removals.contains(id)) {
			// Instances keep the map's own ids. The lookup by key relies on the loop above having
			// defined the sprite.
			m_ism->GetInstancedSpriteByKey(instance.actor)->actor->SetInstance(id, instance.position, {});
		}
	}

	// Creates the view's tiles, which the loop below then fills.
	SetMapSize(map_size);
	for (size_t y = 0; y < map_size.y; y++) {
		// Every second x is a tile, starting at 0 in even rows and at 1 in odd ones. The tables
		// give each row a full map width but fill it by x / 2: on a map 4 wide, tiles (0,0) and
		// (2,0) are entries 0 and 1, and (1,1) and (3,1) are entries 4 and 5.
		for (size_t x = y % 2; x < map_size.x; x += 2) {
			const size_t index = y * map_size.x + x / 2;
			m_tm->GetTile(x, y)->Update(&tiles.at(index), &tile_states.at(index));
		}
	}
}

// Takes the map scene down but keeps managers and widgets, so another map can be built. It also
// runs on a partly built scene, hence the checks for parts that may not exist.
void Game::Deinitialize() {
	m_is_initialized = false;
	if (m_tile_selection) {
		RemoveInstancedActor(m_tile_selection);
		m_tile_selection = nullptr;
	}
	m_um->DeselectUnit();
	m_tm->DeselectTile();
	if (m_is_resize_handler_set) {
		g_engine->GetGraphics()->RemoveOnWindowResizeHandler(this);
		m_is_resize_handler_set = false;
	}
	// Both handlers call into this object, so they are removed before the things they use.
	for (auto* handler : { &m_camera_handler, &m_map_handler }) {
		if (*handler) {
			m_ui->RemoveGlobalEventHandler(*handler);
			*handler = 0;
		}
	}
	// These requests were made through the terrain's mesh and can only be cancelled while it
	// exists.
	for (auto* id : { &m_picking_request_id, &m_minimap_request_id }) {
		if (*id) {
			m_terrain_actor->GetMeshActor()->CancelRequest(*id);
			*id = 0;
		}
	}
	if (m_terrain_actor) {
		m_world_scene->RemoveActor(m_terrain_actor);
		delete m_terrain_actor;
		m_terrain_actor = nullptr;
	}
	// Deleted after the terrain actor, whose mesh was given this texture.
	delete m_terrain_texture;
	m_terrain_texture = nullptr;
	DestroyAnimations();
	for (auto& [index, slot] : m_slots) {
		delete slot;
	}
	m_slots.clear();
	// Takes what is left, as the marker was removed above. The scene lets go of each wrapper
	// before it is deleted.
	for (auto& [actor, instanced] : m_instanced_actors) {
		m_world_scene->RemoveActor(instanced);
		delete instanced;
	}
	m_instanced_actors.clear();
	// The scene must not keep a pointer to the camera deleted next.
	m_world_scene->SetCamera(nullptr);
	delete m_camera;
	m_camera = nullptr;
	// The lights stay with the world scene, which has no way to let one go;
	// a rebuilt scene lights itself with them again, and Stop deletes them
	// with the scene.
	m_game = nullptr;
}

// Works out how far the tile centres reach from the origin. On a map 80 wide with a tile width of
// 1 that is 79 * 0.5 * 0.5 = 19.75 to either side. The minimap's 0 to 1 is then laid over that
// range and half a unit more, here -20.25 to 20.25.
void Game::SetMapSize(const types::Vec2<size_t>& map_size) {
	m_map_size = map_size;
	const float half_x = TileScale().x * 0.5f;
	const float half_y = TileScale().y * 0.5f;
	m_render_max = { (map_size.x - 1.0f) * 0.5f * half_x, (map_size.y - 1.0f) * 0.5f * half_y };
	m_render_min = { -m_render_max.x, -m_render_max.y };
	m_minimap_x.SetSrcRange(0.0f, 1.0f);
	m_minimap_x.SetDstRange(m_render_min.x - 0.5f, m_render_max.x + 0.5f);
	m_minimap_y.SetSrcRange(0.0f, 1.0f);
	m_minimap_y.SetDstRange(m_render_min.y - 0.5f, m_render_max.y + 0.5f);
	m_tm->InitTiles(map_size);
}

types::texture::Texture* Game::GetSourceTexture(const uint8_t resource_id) {
	// A reference into the cache, so the assignment below stores the texture there. A load that
	// throws leaves the entry null, and the next call tries again.
	auto*& texture = m_source_textures[resource_id];
	if (!texture) {
		texture = g_engine->GetTextureLoader()->GetTexture(resource_id, types::texture::Texture::TF_MIPMAPS);
	}
	return texture;
}

void Game::DefineTerrainSprite(const std::string& name, const backend::map::sprite_actor_t& actor) {
	// Name, cell corner and cell size go into the key under which BuildMap looks the sprite up, so
	// they must match what the map used.
	m_ism->GetInstancedSprite("Terrain_" + name, GetSourceTexture(kTerrainSpritesResource), actor.tex_coords,
		{ 100, 62 }, { actor.tex_coords.x + 50, actor.tex_coords.y + 25 },
		{ TileScale().x, TileScale().y * kSpriteHeightFactor }, ZL_TERRAIN, actor.z_index);
}

// Puts an actor into the scene inside an instanced wrapper with one instance, filed under the
// actor so that RemoveInstancedActor can find it.
void Game::AddInstancedActor(scene::actor::Actor* actor) {
	auto* instanced = new scene::actor::Instanced(actor);
	instanced->AddInstance({ 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f });
	m_world_scene->AddActor(instanced);
	auto& entry = m_instanced_actors[actor];
	// An actor added a second time has its earlier wrapper taken out of the scene and deleted; a
	// new entry starts as null.
	if (entry) {
		m_world_scene->RemoveActor(entry);
		delete entry;
	}
	entry = instanced;
}

void Game::RemoveInstancedActor(scene::actor::Actor* actor) {
	const auto it = m_instanced_actors.find(actor);
	// An actor that was never added, or was already removed, is ignored.
	if (it == m_instanced_actors.end()) {
		return;
	}
	m_world_scene->RemoveActor(it->second);
	delete it->second;
	m_instanced_actors.erase(it);
}

// The view.

void Game::UpdateViewport() {
	// Works out the part of the window that shows the world. At 1920x1080 it is 1920 wide and 32 +
	// 1080 - 256 = 856 high, so the ratio is 1 and about 1.26 and the aspect about 2.24.
	auto* graphics = g_engine->GetGraphics();
	auto& v = m_viewport;
	v.window_width = graphics->GetViewportWidth();
	v.window_height = graphics->GetViewportHeight();
	v.window_aspect = graphics->GetAspectRatio();
	v.is_fullscreen = graphics->IsFullscreen();
	// Held at 0 or more, because width and height are stored unsigned and a negative value would
	// turn into a huge one.
	v.right = std::max<int64_t>(v.window_width, 0);
	v.bottom = std::max<int64_t>(v.bottom_overlap + v.window_height - kBottomBarHeight, 0);
	v.width = static_cast<uint64_t>(v.right);
	v.height = static_cast<uint64_t>(v.bottom);
	// A window too low for the world viewport keeps the last good ratios.
	if (v.right > 0 && v.bottom > 0) {
		v.ratio = { static_cast<float>(v.window_width) / v.right, static_cast<float>(v.window_height) / v.bottom };
		v.aspect = static_cast<float>(v.width) / static_cast<float>(v.height);
	}
	// With these ranges the pixels of the viewport map to -0.5 to 0.5, so its centre is 0 in
	// camera units.
	m_screen_x.SetSrcRange(0.0f, static_cast<float>(v.right));
	m_screen_y.SetSrcRange(0.0f, static_cast<float>(v.bottom));
}

void Game::UpdateCameraLimits() {
	auto& r = m_camera_range;
	auto& zoom = m_camera_position.z;
	r.max_zoom = kMaxZoom;
	r.min_zoom = 2.82f / (m_map_size.y + 1) / m_viewport.ratio.y;
	if (zoom < r.min_zoom) {
		zoom = r.min_zoom;
	}
	// Checked last, so the maximum wins on a map so low that its least zoom lies above it. The
	// vertical range then turns negative, which UpdateCameraPosition handles.
	if (zoom > kMaxZoom) {
		zoom = kMaxZoom;
	}
	// The horizontal range spans one full period of the map, which is what lets WrapX jump from
	// end to end without a visible change.
	r.max_position = { m_map_size.x * zoom * m_viewport.window_aspect * 0.25f,
		(zoom - r.min_zoom) * (m_map_size.y + 1) * m_viewport.ratio.y * 0.1768f };
	r.min_position = { -r.max_position.x, -r.max_position.y };
	UpdateCameraPosition();
	if (m_camera) {
		m_camera->SetScale({ zoom, zoom, zoom });
	}
}

// Moves x by one whole range when it is outside: with limits of -3.5 and 3.5, 3.6 becomes -3.4. It
// takes a single step, so x may be at most one range beyond a limit to end up inside.
float Game::WrapX(const float x) const {
	const auto& r = m_camera_range;
	if (x < r.min_position.x) {
		return x + (r.max_position.x - r.min_position.x);
	}
	if (x > r.max_position.x) {
		return x - (r.max_position.x - r.min_position.x);
	}
	return x;
}

// Brings the position within the limits and passes it to the camera and the minimap. Vertically
// the view stops at the edge, horizontally it wraps.
void Game::UpdateCameraPosition() {
	auto& p = m_camera_position;
	const auto& r = m_camera_range;
	if (p.y < r.min_position.y) {
		p.y = r.min_position.y;
	}
	if (p.y > r.max_position.y) {
		// When the limits have crossed there is no valid range, and the view is centred between
		// them.
		p.y = r.min_position.y > r.max_position.y ? (r.min_position.y + r.max_position.y) * 0.5f : r.max_position.y;
	}
	// During a move the scroller supplies its own positions, which may run past the edge to take
	// the shorter way round; wrapping waits until it has finished.
	if (!m_scroller.IsRunning()) {
		p.x = WrapX(p.x);
	}
	if (m_camera) {
		const auto& v = m_viewport;
		m_camera->SetPosition({ (p.x + 0.5f) / v.window_aspect, 2.0f * p.z / 1.414f + (p.y + 0.5f) / v.ratio.y,
			(p.y + 0.5f) / v.ratio.y + p.z });
	}
	// Map size and zoom are divisors below, so nothing is sent before both are known.
	if (m_minimap && m_map_size.x && m_map_size.y && p.z > 0.0f) {
		const auto& v = m_viewport;
		// Converts the camera's position to world units and then to a fraction of the map. The
		// camera moves opposite to the point it shows, so the fraction is turned round: 0.75 here
		// marks 0.25 on the minimap.
		const types::Vec2<float> at = {
			MinimapFraction(p.x / p.z / v.window_aspect, m_render_min.x - 0.5f, m_render_max.x + 0.5f),
			MinimapFraction(p.y / p.z / v.ratio.y / 0.707f, m_render_min.y - 0.5f, m_render_max.y + 0.5f)
		};
		m_minimap->SetMinimapSelection({ 1.0f - at.x, 1.0f - at.y },
			{ 2.0f / (m_map_size.x * p.z * v.window_aspect), 2.0f / (m_map_size.y * p.z * v.ratio.y * 0.707f) });
	}
}

// Reverse of the minimap part of UpdateCameraPosition: takes a point as fractions from 0 to 1 and
// centres the view on it. The middle, 0.5, gives camera position 0.
void Game::SetCameraFromMinimap(const types::Vec2<float>& point) {
	// A move under way would take the camera back where it was going.
	m_scroller.Stop();
	auto& p = m_camera_position;
	const auto& v = m_viewport;
	p.x = WrapX(-m_minimap_x.Clamp(point.x) * p.z * v.window_aspect);
	// May lie beyond the limits for a point near the edge; the call below brings it back.
	p.y = -m_minimap_y.Clamp(point.y) * p.z * v.ratio.y * 0.707f;
	UpdateCameraPosition();
}

// Asks for a picture of the whole terrain in the size of the largest minimap area. An area without
// width or height needs no picture.
void Game::RequestMinimapTexture() {
	if (!m_minimap || !m_terrain_actor) {
		return;
	}
	const auto a = m_minimap->FindLargestArea();
	if (a.x == 0.0f || a.y == 0.0f) {
		return;
	}
	char text[128];
	std::snprintf(text, sizeof(text), "Requesting minimap ( %fx%f )", a.x, a.y);
	Log(text);
	const auto& v = m_viewport;
	const auto w = static_cast<float>(v.window_width);
	const auto h = static_cast<float>(v.window_height);
	auto* camera = new scene::Camera(scene::Camera::CT_ORTHOGRAPHIC);
	camera->SetAngle(m_camera_angle);
	// Scales the map to fill the area. For an area 256 wide in a 1920x1080 window and a map 80
	// wide, x is 2 * 256 / 1920 / 1.78 / 80, about 0.0019.
	camera->SetScale({ 2.0f * a.x / w / v.window_aspect / m_map_size.x, 2.82f * a.y / h / (m_map_size.y + 1),
		0.01f });
	camera->SetPosition({ 0.0f, 1.014f - a.y * 0.5f / h, 0.5f });
	CaptureMinimapTexture(camera,
		{ static_cast<unsigned long long>(std::floor(a.x)), static_cast<unsigned long long>(std::floor(a.y)) });
}

void Game::CaptureMinimapTexture(scene::Camera* camera, const types::Vec2<unsigned long long>& size) {
	auto* mesh = m_terrain_actor->GetMeshActor();
	// A pending capture was made for an older size or map view, so it is cancelled and only the
	// newest is awaited.
	if (m_minimap_request_id) {
		Log("Canceling minimap texture request");
		mesh->CancelRequest(m_minimap_request_id);
		m_minimap_request_id = 0;
	}
	m_minimap_request_id = mesh->CaptureToTexture(camera, size);
}

void Game::GetMinimapTextureResult() {
	if (!m_minimap_request_id) {
		return;
	}
	// Null until the capture is done. Afterwards the texture belongs to this function and is freed
	// when it returns.
	std::unique_ptr<types::texture::Texture> texture(
		m_terrain_actor->GetMeshActor()->GetCaptureToTextureResult(m_minimap_request_id));
	if (!texture) {
		return;
	}
	Log("Received minimap texture");
	m_minimap_request_id = 0;
	// The widget copies the picture.
	m_minimap->Update(nullptr, texture.get());
}

// Starts a timed move to the target; z is the zoom, so one move can pan and zoom together.
// IterateCamera applies its steps.
void Game::ScrollTo(const types::Vec3& target) {
	// An equal z means that the move under way does not change the zoom. A zoom in progress is
	// instead stopped where it is.
	if (m_scroller.IsRunning() && m_scroll_target.z == m_camera_position.z) {
		// A pan in progress ends where it was going.
		m_camera_position = m_scroll_target;
		UpdateCameraPosition();
	}
	m_scroller.Stop();
	m_scroll_target = target;
	m_scroller.Scroll(m_camera_position, target, kScrollDurationMs);
}

float Game::ScreenToViewX(const float x) const {
	return m_screen_x.Clamp(x);
}

float Game::ScreenToViewY(const float y) const {
	return m_screen_y.Clamp(y);
}

// Zooms while the map point under the given pixel stays in place. From zoom 0.1 with delta 1,
// camera x 0 and an anchor at 0.25, the new x is -0.25 * 1.3 + 0.25 = -0.075; the point is 0.25 /
// 0.1 = 2.5 from the camera before and 0.325 / 0.13 = 2.5 after.
void Game::ZoomAt(const types::Vec2<float>& point, const float delta) {
	const float zoom = m_camera_position.z;
	float new_zoom = zoom + kZoomStep * zoom * delta;
	if (new_zoom < m_camera_range.min_zoom) {
		new_zoom = m_camera_range.min_zoom;
	}
	if (new_zoom > m_camera_range.max_zoom) {
		new_zoom = m_camera_range.max_zoom;
	}
	const float r = zoom / new_zoom;
	const types::Vec2<float> anchor = { ScreenToViewX(point.x), ScreenToViewY(point.y) };
	ScrollTo({ (m_camera_position.x - anchor.x) / r + anchor.x, (m_camera_position.y - anchor.y) / r + anchor.y,
		new_zoom });
}

void Game::ZoomAtViewportCentre(const float delta) {
	// The centre maps to 0 in camera units, so the zoom is around the middle of the view.
	ZoomAt({ m_viewport.width * 0.5f, m_viewport.height * 0.5f }, delta);
}

void Game::ScrollToTile(const tile::Tile* tile, const bool center) {
	const auto& c = tile->GetRenderData().coords;
	const auto& v = m_viewport;
	const auto& p = m_camera_position;
	// The tile's place in camera units at the current zoom. The camera has to stand at its
	// negative to centre it.
	const float tx = c.x * v.window_aspect * p.z;
	const float ty = (c.y - (c.z - 2.0f)) * v.ratio.y * p.z / 1.414f;
	if (center) {
		// Centring takes the shorter way round the map. With a range of 7, the camera at 3 and tx
		// = 3, the copy at -4 is 1 away instead of 6, so the target is 4, just past the edge; it
		// is wrapped once the move ends.
		const float w = m_camera_range.max_position.x - m_camera_range.min_position.x;
		const float alternative = p.x > 0.0f ? tx - w : tx + w;
		const float x = std::fabs(p.x + tx) > std::fabs(p.x + alternative) ? alternative : tx;
		ScrollTo({ -x, -ty, p.z });
		return;
	}
	// Where the tile appears relative to the view's centre. Without centring, the camera moves
	// just far enough to keep it one tile inside the edge: with a margin position of 0.4, a tile
	// at 0.45 gives a move of -0.05 and one at -0.6 a move of 0.2.
	const float h = WrapX(tx + p.x);
	const float f = ty + p.y;
	const float mx = 0.5f - TileScale().x * p.z;
	const float my = 0.5f - TileScale().y * p.z;
	const float dx = h < -mx ? -mx - h : h > mx ? mx - h : 0.0f;
	const float dy = f < -my ? -my - f : f > my ? my - f : 0.0f;
	// The tile is already well inside the view, so the camera stays still.
	if (dx == 0.0f && dy == 0.0f) {
		return;
	}
	m_camera_position.x = WrapX(m_camera_position.x);
	ScrollTo({ m_camera_position.x + dx, m_camera_position.y + dy, p.z });
}

// Repeats the world to the left and right so that no gap shows past the map's ends. With a map
// aspect of 2 and a viewport aspect of 2.24, n is floor(0.56) + 1 = 1, giving three copies.
void Game::UpdateWorldInstances() {
	if (!m_map_size.x || !m_map_size.y) {
		return;
	}
	const float map_aspect = static_cast<float>(m_map_size.x) / static_cast<float>(m_map_size.y);
	const auto n = static_cast<uint8_t>(std::floor(m_viewport.aspect / map_aspect * 0.5f) + 1.0f);
	// The same period as in GetCloserCoords; the two must agree for wrapped objects to line up
	// with the copies.
	const float period = m_map_size.x * TileScale().x * 0.5f;
	std::vector<types::Vec3> offsets;
	offsets.reserve(2 * n + 1);
	for (int i = -n; i <= n; i++) {
		offsets.push_back({ i * period, 0.0f, 0.0f });
	}
	m_world_scene->SetWorldInstances(offsets);
}

void Game::IterateCamera() {
	// Several intervals may have passed since the last call, and each adds its step, so the speed
	// does not depend on the frame rate.
	while (m_edge_timer.HasTicked()) {
		m_camera_position.x += m_edge_velocity.x;
		m_camera_position.y += m_edge_velocity.y;
		m_camera_moved = true;
	}
	bool stepped = false;
	// Uses up all steps that are due, then takes the position once, after the last.
	while (m_scroller.HasTicked()) {
		stepped = true;
	}
	if (stepped) {
		const auto& at = m_scroller.GetPosition();
		m_zoom_changed = m_zoom_changed || at.z != m_camera_position.z;
		m_camera_position = at;
		m_camera_moved = true;
	}
	// A held zoom key starts its next step when the previous move has ended, which makes the zoom
	// continuous.
	if (!m_scroller.IsRunning() && m_zoom_key_direction != 0.0f) {
		ZoomAtViewportCentre(m_zoom_key_direction);
	}
	// The limits depend on the zoom and must be worked out again before the position is checked
	// against them.
	if (m_zoom_changed) {
		m_zoom_changed = false;
		m_camera->SetScale({ m_camera_position.z, m_camera_position.z, m_camera_position.z });
		UpdateCameraLimits();
	}
	if (m_camera_moved) {
		m_camera_moved = false;
		UpdateCameraPosition();
	}
}

// Input and selection.

bool Game::HandleCameraInput(const input::Event& event) {
	// A failed game waits only to be left.
	if (m_is_failed) {
		return false;
	}
	// True is returned for a zoom key press, a drag move and the end of a drag; other events give
	// false even when they changed something here.
	const bool is_mouse = event.flags & input::EF_MOUSE;
	// Counted before the viewport check, so presses and releases over the bottom bar balance as
	// well. A release whose press was never seen leaves the count at 0.
	if (event.type == input::EV_MOUSE_DOWN) {
		m_buttons_held++;
	} else if (event.type == input::EV_MOUSE_UP) {
		if (m_buttons_held) {
			m_buttons_held--;
		}
		// Also ahead of that check: a drag that is released over the bottom bar must still end.
		if (event.data.mouse.button == input::MB_MIDDLE && m_is_dragging) {
			m_is_dragging = false;
			return true;
		}
	}
	if (is_mouse && (event.data.mouse.x > static_cast<int64_t>(m_viewport.width) ||
						event.data.mouse.y > static_cast<int64_t>(m_viewport.height))) {
		// Over the bottom bar the pointer still reaches the window's bottom
		// edge, or leaves the edge it scrolled at.
		if (event.type == input::EV_MOUSE_MOVE && !m_is_dragging) {
			UpdateEdgeScrolling(event.data.mouse.x, event.data.mouse.y);
		}
		return false;
	}
	switch (event.type) {
		case input::EV_KEY_DOWN: {
			if (event.data.key.key == 'z') {
				// Only notes the direction; IterateCamera does the zooming for as long as it is
				// set.
				m_zoom_key_direction = 1.0f;
				return true;
			}
			if (event.data.key.key == 'x') {
				m_zoom_key_direction = -1.0f;
				return true;
			}
			return false;
		}
		case input::EV_KEY_UP: {
			// Releasing either key ends the zoom at once, including the step under way.
			if ((event.data.key.key == 'z' || event.data.key.key == 'x') && m_zoom_key_direction != 0.0f) {
				m_zoom_key_direction = 0.0f;
				m_scroller.Stop();
			}
			return false;
		}
		case input::EV_MOUSE_MOVE: {
			const float x = static_cast<float>(event.data.mouse.x);
			const float y = static_cast<float>(event.data.mouse.y);
			// Kept for the mouse wheel, which zooms around this point.
			m_last_mouse_position = { x, y };
			if (m_is_dragging) {
				// Moves the map along with the pointer. Each move counts from the last one, so 192
				// pixels in a viewport 1920 wide shift the camera by 0.1.
				const types::Vec2<float> p = { ScreenToViewX(x), ScreenToViewY(y) };
				m_camera_position.x += p.x - m_drag_start.x;
				m_camera_position.y += p.y - m_drag_start.y;
				UpdateCameraPosition();
				m_drag_start = p;
				return true;
			}
			UpdateEdgeScrolling(event.data.mouse.x, event.data.mouse.y);
			return false;
		}
		default:
			return false;
	}
}

// Sets the camera's drift while the pointer is at the window's edge. It works only in fullscreen
// with no button held, so a press or a drag does not set the map moving.
void Game::UpdateEdgeScrolling(const int64_t x, const int64_t y) {
	if (m_buttons_held || !g_engine->GetGraphics()->IsFullscreen()) {
		m_edge_velocity = { 0.0f, 0.0f };
		m_edge_timer.Stop();
		return;
	}
	// With a margin of 1 in a window 1920 wide, only pixels 0 and 1919 scroll sideways. The
	// velocity is positive at the left, since the camera moves opposite to what it shows.
	const int64_t e = m_viewport.is_fullscreen ? 1 : 10;
	m_edge_velocity.x = x < e ? 0.004f : x >= m_viewport.window_width - e ? -0.004f : 0.0f;
	m_edge_velocity.y = y < e ? 0.006f : y >= m_viewport.window_height - e ? -0.006f : 0.0f;
	if (m_edge_velocity.x == 0.0f && m_edge_velocity.y == 0.0f) {
		// The interval is not set again while the timer runs; otherwise every pointer move along
		// the edge would start it afresh.
		m_edge_timer.Stop();
	} else if (!m_edge_timer.IsRunning()) {
		m_edge_timer.SetInterval(kEdgeScrollIntervalMs);
	}
}

// Handles what the player does on the map itself: wheel zoom, picking, the start of a drag and the
// keys that act on the selection.
bool Game::HandleMapInput(const input::Event& event) {
	if (m_is_failed) {
		return false;
	}
	if ((event.flags & input::EF_MOUSE) && (event.data.mouse.x > static_cast<int64_t>(m_viewport.width) ||
											   event.data.mouse.y > static_cast<int64_t>(m_viewport.height))) {
		return false;
	}
	switch (event.type) {
		case input::EV_MOUSE_SCROLL: {
			ZoomAt(m_last_mouse_position, static_cast<float>(event.data.mouse.scroll_y));
			return false;
		}
		case input::EV_MOUSE_DOWN: {
			if (event.data.mouse.button == input::MB_LEFT) {
				// Picking takes time: the click only asks what lies at the pixel and PollPicking
				// selects it later. A new click replaces one still unanswered.
				auto* mesh = m_terrain_actor->GetMeshActor();
				if (m_picking_request_id) {
					mesh->CancelRequest(m_picking_request_id);
				}
				m_selection_mode = SM_OBJECT;
				// The mesh expects rows counted from the bottom: y = 100 in a window 1080 high
				// becomes 980.
				m_picking_request_id = mesh->GetDataAt(static_cast<uint64_t>(event.data.mouse.x),
					static_cast<uint64_t>(m_viewport.window_height - event.data.mouse.y));
			} else if (event.data.mouse.button == input::MB_MIDDLE) {
				// A running move would overwrite the dragged position in IterateCamera.
				m_scroller.Stop();
				m_is_dragging = true;
				m_drag_start = { ScreenToViewX(static_cast<float>(event.data.mouse.x)),
					ScreenToViewY(static_cast<float>(event.data.mouse.y)) };
			}
			return false;
		}
		case input::EV_KEY_DOWN:
			break;
		default:
			return false;
	}

	const auto& key = event.data.key;
	auto* selected_tile = m_tm->GetSelectedTile();
	// The range test relies on the order of the key codes, so a key handled below must lie between
	// these two. Without a selected tile even Enter has no effect.
	if (key.modifiers != input::KM_NONE || !selected_tile || key.code < input::K_LEFT || key.code > input::K_KP_RIGHT_UP) {
		return false;
	}
	auto* selected_unit = m_um->GetSelectedUnit();
	tile::direction_t direction = tile::D_NONE;
	switch (key.code) {
		case input::K_ENTER:
			if (m_turn_status == TS_TURN_COMPLETE) {
				CompleteTurn();
			}
			return false;
		case input::K_SPACE:
			if (selected_unit) {
				// The work keeps the id and not the view's unit, which may be deleted before the
				// script context runs it.
				const size_t unit_id = selected_unit->GetId();
				auto* game = m_game;
				AddEvent("unit_skip_turn", [game, unit_id](gc::Space* space, osk::context::Context* ctx,
											   const osk::si_t& si, osk::ExecutionPointer& ep,
											   std::map<std::string, osk::Value*>& fields) {
					fields["unit"] = WrapOrNull(CoreUnit(game, unit_id), space, ctx, si, ep);
				});
			}
			return false;
		case input::K_TAB:
			m_um->SelectNextUnit();
			return false;
		default:
			direction = KeyDirection(key.code);
			if (direction == tile::D_NONE) {
				return false;
			}
	}

	m_selection_mode = SM_TILE;
	auto* target = selected_tile->GetNeighbour(direction);
	if (selected_unit) {
		// Decides between attack and move by what stands next to the unit: a single unit of
		// another owner there makes it an attack.
		auto* next = selected_unit->GetTile()->GetNeighbour(direction);
		tile::Tile::units_t foreign;
		for (const auto& [id, unit] : next->GetUnits()) {
			if (!unit->IsOwned()) {
				foreign.emplace(id, unit);
			}
		}
		const size_t unit_id = selected_unit->GetId();
		auto* game = m_game;
		if (!foreign.empty()) {
			// Of several foreign units, the one that comes first in the tile's own order is the
			// defender.
			const size_t defender_id = tile::Tile::SortUnitIds(foreign).front();
			AddEvent("attack_unit", [game, unit_id, defender_id](gc::Space* space, osk::context::Context* ctx,
										const osk::si_t& si, osk::ExecutionPointer& ep,
										std::map<std::string, osk::Value*>& fields) {
				fields["attacker"] = WrapOrNull(CoreUnit(game, unit_id), space, ctx, si, ep);
				fields["defender"] = WrapOrNull(CoreUnit(game, defender_id), space, ctx, si, ep);
			});
		} else {
			// The view does not move the unit here. It only asks; the move is shown when the game
			// answers with FR_UNIT_MOVE.
			const auto coords = target->GetCoords();
			AddEvent("move_unit", [unit_id, game, coords](gc::Space* space, osk::context::Context* ctx,
									  const osk::si_t& si, osk::ExecutionPointer& ep,
									  std::map<std::string, osk::Value*>& fields) {
				fields["unit"] = WrapOrNull(CoreUnit(game, unit_id), space, ctx, si, ep);
				fields["tile"] = WrapOrNull(CoreTile(game, coords), space, ctx, si, ep);
			});
		}
	} else {
		// With no unit selected the keys move the selection itself, and the view follows only when
		// the tile nears the edge.
		SelectTileOrUnit(target, 0);
		ScrollToTile(target, false);
	}
	return true;
}

void Game::PollPicking() {
	if (!m_picking_request_id) {
		return;
	}
	const auto response = m_terrain_actor->GetMeshActor()->GetDataResponse(m_picking_request_id);
	if (!response.is_ready) {
		return;
	}
	m_picking_request_id = 0;
	// The terrain's data holds tile numbers from 1 upwards, so 0 means that no tile was hit.
	if (!response.data || !*response.data || !m_map_size.x) {
		return;
	}
	// On a map 80 wide, a value of 163 is index 162, which is x = 2, y = 2. Here x counts in full,
	// unlike the halved x of the tables in BuildMap.
	const size_t index = *response.data - 1;
	tile::Tile* tile = nullptr;
	try {
		tile = m_tm->GetTile(index % m_map_size.x, index / m_map_size.x);
	} catch (const std::out_of_range&) {
		// A value that names no tile (read where the map's data has none):
		// as if nothing were under the pointer.
		return;
	}
	// Selects by the current mode, which the click set to SM_OBJECT, so a unit or base on the tile
	// comes before the tile.
	SelectTileOrUnit(tile, 0);
	ScrollToTile(tile, true);
}

// Replaces the whole selection. The mode says what is wanted, and whatever cannot be had falls
// back to the tile, which then gets the marker, an event and previews. A selected unit or base
// returns early, without the tile's marker.
void Game::SelectTileOrUnit(tile::Tile* tile, const size_t unit_id) {
	if (m_tile_selection) {
		RemoveInstancedActor(m_tile_selection);
		m_tile_selection = nullptr;
	}
	m_um->DeselectUnit();
	m_tm->DeselectTile();
	m_tm->SetSelectedTile(tile);

	switch (m_selection_mode) {
		case SM_UNIT:
		case SM_OBJECT: {
			// Outside the player's active turn there is nothing to command, so only tiles can be
			// selected.
			if (!m_is_turn_active) {
				m_selection_mode = SM_TILE;
				break;
			}
			TileObject* candidate = nullptr;
			const auto& units = tile->GetUnits();
			// Id 0 asks for no unit in particular. A requested unit that is not on the tile is
			// treated the same way.
			const auto it = unit_id ? units.find(unit_id) : units.end();
			if (it != units.end()) {
				candidate = it->second;
			} else if (m_selection_mode == SM_UNIT) {
				// Unit mode considers units alone, while object mode may also come up with the
				// base.
				candidate = tile->GetMostImportantUnit();
			} else {
				candidate = tile->GetMostImportantObject();
			}
			if (!candidate) {
				m_selection_mode = SM_TILE;
				break;
			}
			if (candidate->GetType() == TileObject::TOT_BASE) {
				m_bm->SelectBase(static_cast<base::Base*>(candidate));
				// Leaves no mode behind, so the mode must be set again before the next selection;
				// the callers in this class do so.
				m_selection_mode = SM_NONE;
				return;
			}
			auto* unit = static_cast<unit::Unit*>(candidate);
			if (unit->IsActive()) {
				m_selection_mode = SM_UNIT;
				m_um->SelectUnit(unit, true);
				return;
			}
			// A unit that cannot act is not selected, but its tile is, and the previews below can
			// still show the unit.
			m_selection_mode = SM_TILE;
			break;
		}
		case SM_TILE:
			break;
		case SM_NONE:
			return;
		default:
			throw std::runtime_error("unknown selection mode: " + std::to_string(m_selection_mode));
	}

	m_um->DeselectUnit();
	Log("Selected tile at " + tile->GetCoords().ToString() + " ( " + tile->GetRenderData().coords.ToString() + " )");
	// The game is null once it is being left; the marker is still drawn then, but no event is
	// fired.
	if (m_game) {
		const auto coords = tile->GetCoords();
		TriggerWith(TT_GAME, "tile_select", "tile", [coords](const backend::Game* game) -> osk::Wrappable* {
			return CoreTile(game, coords);
		});
	}
	if (m_tile_selection) {
		RemoveInstancedActor(m_tile_selection);
	}
	const auto& sc = tile->GetRenderData().selection_coords;
	m_tile_selection = new actor::TileSelection(sc.center, sc.left, sc.top, sc.right, sc.bottom);
	AddInstancedActor(m_tile_selection);
	// Passes on the requested unit even when it was not selected, so that the preview shows it
	// rather than the tile's first choice.
	UpdatePreviews(tile, unit_id ? m_um->GetUnitById(unit_id) : nullptr);
}

// Chooses what the preview shows for a tile: the given unit if it stands there, else the tile's
// most important unit, else its base. With none of these a null unit is sent.
void Game::UpdatePreviews(tile::Tile* tile, unit::Unit* unit) {
	UpdateTilePreview(tile);
	if (!unit || unit->GetTile() != tile) {
		auto* selected = m_um->GetSelectedUnit();
		// The selected unit is on this tile and keeps its preview; a less specific choice must not
		// replace it.
		if (selected && selected->GetTile() == tile) {
			return;
		}
		unit = tile->GetMostImportantUnit();
		if (!unit && tile->GetBase()) {
			UpdateBasePreview(tile->GetBase());
			return;
		}
	}
	UpdateUnitPreview(unit);
}

// Fires an event with one object as its argument. The core callback finds the object inside the
// script work, and a null result becomes a null value in the event.
void Game::TriggerWith(trigger_target_t target, const std::string& event, const std::string& field,
	const std::function<osk::Wrappable*(const backend::Game* game)>& core) {
	auto* game = m_game;
	Trigger(target, event,
		[game, field, core](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
			osk::ExecutionPointer& ep, std::map<std::string, osk::Value*>& args) {
			args[field] = WrapOrNull(core(game), space, ctx, si, ep);
		});
}

// The view draws nothing itself here: the map's script handlers receive the tile and decide what
// to show.
void Game::UpdateTilePreview(tile::Tile* tile) {
	if (m_game) {
		const auto coords = tile->GetCoords();
		TriggerWith(TT_MAP, "tile_preview", "tile", [coords](const backend::Game* game) -> osk::Wrappable* {
			return CoreTile(game, coords);
		});
	}
}

void Game::UpdateUnitPreview(const unit::Unit* unit) {
	if (m_game) {
		// No unit gives the null value.
		const bool has_unit = unit != nullptr;
		// An id by itself cannot say that there is no unit, so has_unit travels with it. A unit
		// that disappears before the work runs also ends as null.
		const size_t unit_id = unit ? unit->GetId() : 0;
		TriggerWith(TT_MAP, "unit_preview", "unit", [has_unit, unit_id](const backend::Game* game) -> osk::Wrappable* {
			return has_unit ? CoreUnit(game, unit_id) : nullptr;
		});
	}
}

void Game::UpdateBasePreview(const base::Base* base) {
	if (m_game) {
		const bool has_base = base != nullptr;
		// Works like the unit preview: the id is taken now, and the base is looked up when the
		// event is built.
		const size_t base_id = base ? base->GetId() : 0;
		TriggerWith(TT_MAP, "base_preview", "base", [has_base, base_id](const backend::Game* game) -> osk::Wrappable* {
			return has_base ? CoreBase(game, base_id) : nullptr;
		});
	}
}

}  // namespace frontend
}  // namespace game
