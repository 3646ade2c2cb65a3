#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/Module.h"
#include "game/BackendRequest.h"
#include "game/frontend/Services.h"
#include "types/Vec2.h"
#include "types/Vec3.h"
#include "util/Clamper.h"
#include "util/Scroller.h"
#include "util/Timer.h"

namespace input {
class Event;
}
namespace osk {
class Wrappable;
}
namespace scene {
class Camera;
class Light;
class Scene;
namespace actor {
class Actor;
class Instanced;
}  // namespace actor
}  // namespace scene
namespace types {
namespace mesh {
class Data;
class Render;
}  // namespace mesh
namespace texture {
class Texture;
}
}  // namespace types
namespace ui {
class UI;
namespace dom {
class Widget;
}
}  // namespace ui
namespace util {
namespace random {
class Random;
}
}  // namespace util

namespace game {

class FrontendRequest;

namespace backend {
class State;
struct MT_Response;
namespace animation {
class Def;
}
namespace map {
struct sprite_actor_t;
struct sprite_instance_t;
namespace tile {
class Tile;
class TileState;
template <typename T>
class Records;
}  // namespace tile
}  // namespace map
}  // namespace backend

namespace frontend {

class Application;
namespace actor {
class TileSelection;
}
namespace animation {
class Animation;
class AnimationDef;
}  // namespace animation
namespace base {
class Base;
}
namespace faction {
class Faction;
class FactionManager;
}  // namespace faction
namespace resource {
class ResourceManager;
}
namespace widget {
class BasePreview;
class Minimap;
class TilePreview;
class TileResources;
class UnitPreview;
}  // namespace widget

// The main-thread face of one running game. It never runs game logic: it
// polls the game module's request protocol, applies the queued frontend
// requests to its managers, builds the world scene when the map arrives,
// moves the camera, and turns the player's input into selections, script
// events and game events. The application creates, starts, iterates, stops
// and deletes it on the main thread.
class Game : public common::Module, public Services {
	TORVIN_CLASS(common::Module, "Game")

public:
	enum selection_mode_t : uint32_t {
		SM_NONE = 0,
		SM_TILE = 1,
		SM_UNIT = 2,
		SM_OBJECT = 3,
	};

	// The UI root may be null: then no input reaches the map.
	Game(Application* app, backend::State* state, ui::UI* ui, const std::function<void()>& on_start,
		const std::function<void()>& on_cancel);
	Game(const Game&) = delete;
	Game& operator=(const Game&) = delete;
	~Game() override;

	void Start() override;
	void Stop() override;
	void Iterate() override;

	// Leaves the game: disconnects a connection that is still being set up,
	// then tells the application.
	void CancelGame();
	// The exit step runs once the game module has reset.
	void ExitGame(const std::function<void()>& on_game_exit);
	void CancelRequests();
	void CompleteTurn();
	// Map files: where a save is offered first (the "maps" folder under the
	// current directory) and under which name.
	const std::string& GetMapDirectory() const { return m_map_directory; }
	const std::string& GetMapFileName() const { return m_map_filename; }
	// Asks the game module to save the map under the path the player chose.
	// Once saved the path is logged; a failure is logged and shown in the
	// error popup, and the game goes on. One save at a time: false, and
	// nothing asked, while one is on its way.
	bool SaveMap(const std::string& path);

	// Services.
	sprite::InstancedSpriteManager* GetISM() const override { return m_ism; }
	text::InstancedTextManager* GetITM() const override { return m_itm; }
	tile::TileManager* GetTM() const override { return m_tm; }
	unit::UnitManager* GetUM() const override { return m_um; }
	base::BaseManager* GetBM() const override { return m_bm; }
	faction::FactionManager* GetFM() const { return m_fm; }
	resource::ResourceManager* GetRM() const { return m_rm; }
	backend::Game* GetGame() const override { return m_game; }
	size_t GetSlotIndex() const override { return m_slot_index; }
	bool IsTurnActive() const override { return m_is_turn_active; }
	Slot* GetSlot(size_t index) const override;
	void SetSelectedTile(tile::Tile* tile) override;
	void ClearSelection() override;
	void ReselectTile(unit::Unit* unit) override;
	unit::Unit* GetSelectedTileMostImportantUnit() const override;
	void RenderTile(tile::Tile* tile, unit::Unit* unit) override;
	void RefreshSelectedTilePreviews(unit::Unit* unit) override;
	void RefreshTilePreviews(tile::Tile* tile, unit::Unit* unit) override;
	void UpdateTilePreview(tile::Tile* tile) override;
	void RefreshObjectWidgets(uint32_t widget_type, size_t object_id) override;
	void ScrollToTile(const tile::Tile* tile, bool center) override;
	void Trigger(trigger_target_t target, const std::string& event, const event_args_t& args) override;
	void SendAnimationFinished(size_t running_animation_id) override;

	types::texture::Texture* GetTerrainTexture() const { return m_terrain_texture; }
	// The target's x moved by one map period when that copy is nearer the
	// reference.
	types::Vec3 GetCloserCoords(const types::Vec3& target, const types::Vec3& reference) const;
	bool IsInitialized() const { return m_is_initialized; }
	int32_t GetTurnStatus() const { return m_turn_status; }
	size_t GetTurnId() const { return m_turn_id; }
	const std::vector<BackendRequest>& GetBackendRequests() const { return m_backend_requests; }
	const std::unordered_map<size_t, animation::Animation*>& GetRunningAnimations() const {
		return m_running_animations;
	}
	scene::Scene* GetWorldScene() const { return m_world_scene; }
	scene::Camera* GetCamera() const { return m_camera; }
	scene::actor::Instanced* GetTerrainActor() const { return m_terrain_actor; }
	actor::TileSelection* GetTileSelection() const { return m_tile_selection; }
	selection_mode_t GetSelectionMode() const { return m_selection_mode; }

	// Request processing. A request that loads a file that fails to load
	// (a unit's, animation's, faction's, resource's or pop's picture or
	// sound) fails the game instead (see FailGame), as does an installation
	// picture of the map scene when the map arrives.
	void ProcessRequest(const FrontendRequest& request);
	// The game cannot go on: no more frontend requests are applied, the map
	// and the camera take no more input, the text stands in the error
	// popup, and closing it leaves the game.
	void FailGame(const std::string& text);
	bool IsFailed() const { return m_is_failed; }
	void InitSlot(size_t slot_index, faction::Faction* faction);
	// The first definition of an id stays; an undefined one goes from the
	// table but lives on with the game, for its showings that still run.
	void DefineAnimation(const backend::animation::Def* def);
	void UndefineAnimation(const std::string& id);
	// The first showing of a running-animation id stays.
	void ShowAnimation(animation::AnimationDef* def, size_t running_animation_id, const types::Vec3& render_coords);
	// Ends a showing without telling the game module.
	void AbortAnimation(size_t running_animation_id);

	// The map scene.
	typedef std::unordered_map<std::string, backend::map::sprite_actor_t> sprite_actors_t;
	typedef std::unordered_map<size_t, backend::map::sprite_instance_t> sprite_instances_t;
	// Instance id -> actor key of the instances the map has given up.
	typedef std::unordered_map<size_t, std::string> sprite_removals_t;
	// Builds the scene, its sprites and tiles by build_map (see BuildMap).
	// False when build_map is, its map having gone meanwhile: what was begun
	// is left for Deinitialize.
	bool Initialize(const types::Vec2<size_t>& map_size, types::texture::Texture* terrain_texture,
		types::mesh::Render* terrain_mesh, types::mesh::Data* terrain_data_mesh, const std::function<bool()>& build_map);
	void Deinitialize();
	void AddInstancedActor(scene::actor::Actor* actor);
	void RemoveInstancedActor(scene::actor::Actor* actor);

	// The view.
	struct viewport_t {
		int64_t window_width = 0;
		int64_t window_height = 0;
		int64_t right = 0;
		int64_t bottom = 0;
		int64_t bottom_overlap = 0;
		uint64_t width = 0;
		uint64_t height = 0;
		types::Vec2<float> ratio = {};
		float aspect = 0.0f;
		float window_aspect = 0.0f;
		bool is_fullscreen = false;
	};
	struct camera_range_t {
		types::Vec2<float> min_position;
		types::Vec2<float> max_position;
		float min_zoom = 0.0f;
		float max_zoom = 0.0f;
	};
	const viewport_t& GetViewport() const { return m_viewport; }
	const camera_range_t& GetCameraRange() const { return m_camera_range; }
	// x, y and the zoom in z.
	const types::Vec3& GetCameraPosition() const { return m_camera_position; }
	void SetCameraPosition(const types::Vec3& position) { m_camera_position = position; }
	bool IsScrolling() const { return m_scroller.IsRunning(); }
	void UpdateViewport();
	void UpdateCameraLimits();
	void UpdateCameraPosition();
	void ScrollTo(const types::Vec3& target);
	void ZoomAt(const types::Vec2<float>& point, float delta);
	void ZoomAtViewportCentre(float delta);
	// Centres the camera at once on a minimap point (fractions of the map).
	void SetCameraFromMinimap(const types::Vec2<float>& point);
	void UpdateWorldInstances();
	// Renders the map into a texture of the largest minimap element's size;
	// nothing while no minimap element has an area.
	void RequestMinimapTexture();
	// Takes the camera; an outstanding capture is cancelled first.
	void CaptureMinimapTexture(scene::Camera* camera, const types::Vec2<unsigned long long>& size);
	uint64_t GetMinimapRequestId() const { return m_minimap_request_id; }

	// The widgets, from Start to Stop.
	widget::Minimap* GetMinimap() const { return m_minimap; }
	widget::TilePreview* GetTilePreview() const { return m_tile_preview; }
	widget::TileResources* GetTileResources() const { return m_tile_resources; }
	widget::UnitPreview* GetUnitPreview() const { return m_unit_preview; }
	widget::BasePreview* GetBasePreview() const { return m_base_preview; }
	// Binds a unit (4) or base (5) preview element to the object's id and
	// redraws it; an element already bound to that id is left alone.
	void BindObjectWidget(uint32_t widget_type, size_t object_id, ui::dom::Widget* element);
	// std::out_of_range for an element that is not bound under a type that
	// has bindings; a type that never had any is ignored.
	void UnbindObjectWidget(uint32_t widget_type, ui::dom::Widget* element);
	// For elements removed whether or not they ever got data: the element
	// leaves the bindings of every type, as it may have been bound under one
	// type and then been given another.
	void UnbindRemovedObjectWidget(ui::dom::Widget* element);
	bool IsObjectWidgetBound(uint32_t widget_type, ui::dom::Widget* element, size_t object_id) const;

	// Input and selection.
	bool HandleCameraInput(const input::Event& event);
	bool HandleMapInput(const input::Event& event);
	void SelectTileOrUnit(tile::Tile* tile, size_t unit_id);
	void SetSelectionMode(selection_mode_t mode) { m_selection_mode = mode; }
	void UpdatePreviews(tile::Tile* tile, unit::Unit* unit);
	void UpdateUnitPreview(const unit::Unit* unit);
	void UpdateBasePreview(const base::Base* base);

private:
	// Success runs on_success, a cancel or an error leaves the game, any
	// other result is fatal; the response is destroyed afterwards.
	void Conclude(backend::MT_Response& response, const std::function<void(backend::MT_Response& response)>& on_success);
	void PollInitRequest();
	void PollMapDataRequest();
	// The map's sprites and tiles from the game module's tables, which it
	// holds still meanwhile: runs no script. Draws every sprite instance
	// that is not among the removals.
	void BuildMap(const types::Vec2<size_t>& map_size, const sprite_actors_t& sprite_actors,
		const sprite_instances_t& sprite_instances, const sprite_removals_t& sprite_removals,
		const backend::map::tile::Records<backend::map::tile::Tile>& tiles,
		const backend::map::tile::Records<backend::map::tile::TileState>& tile_states);
	void PollResetRequest();
	void PollSaveMapRequest();
	void IterateAnimations();
	void PollFrontendRequests();
	void PollBackendRequests();
	void PollPicking();
	void GetMinimapTextureResult();
	void IterateCamera();
	// The edge scroller's velocity for the pointer at this window pixel.
	void UpdateEdgeScrolling(int64_t x, int64_t y);
	void DestroyWidgets();
	// Cancels and forgets the outstanding request of that id member.
	void Cancel(uint64_t& request_id);
	// The exit step of a quit: the main menu, or the end of a quick start.
	void Quit();
	// The error popup with a close handler that quits this game while it
	// runs: the popup may outlive it, and be closed after a new one began.
	void ShowErrorThenQuit(const std::string& text);
	// An FR_ERROR's stack trace, or its text when it has none.
	void LogError(const FrontendRequest& request);
	// The map no longer answers the player: a click waits for no tile, and
	// the view stops where it is.
	void StopMapInput();
	void ApplyRequest(const FrontendRequest& request);
	// Triggers the event with one field: the script object of what `core`
	// finds in the game core when the event runs, or null.
	void TriggerWith(trigger_target_t target, const std::string& event, const std::string& field,
		const std::function<osk::Wrappable*(const backend::Game* game)>& core);
	void AddEvent(const std::string& name, const std::function<void(gc::Space*, osk::context::Context*,
												const osk::si_t&, osk::ExecutionPointer&,
												std::map<std::string, osk::Value*>&)>& fields);

	void SetMapSize(const types::Vec2<size_t>& map_size);
	types::texture::Texture* GetSourceTexture(uint8_t resource_id);
	void DefineTerrainSprite(const std::string& name, const backend::map::sprite_actor_t& actor);
	void DestroyAnimations();
	// One wrap step of a camera x across the position range.
	float WrapX(float x) const;
	float ScreenToViewX(float x) const;
	float ScreenToViewY(float y) const;

	std::function<void()> m_on_game_exit;
	// This module from Start to Stop, null outside: what the interface keeps
	// of it reaches it through this cell.
	std::shared_ptr<Game*> m_self = std::make_shared<Game*>(nullptr);
	bool m_is_failed = false;
	types::Vec2<size_t> m_map_size;
	types::Vec2<float> m_render_min;
	types::Vec2<float> m_render_max;

	faction::FactionManager* m_fm = nullptr;
	tile::TileManager* m_tm = nullptr;
	unit::UnitManager* m_um = nullptr;
	base::BaseManager* m_bm = nullptr;
	resource::ResourceManager* m_rm = nullptr;
	sprite::InstancedSpriteManager* m_ism = nullptr;
	text::InstancedTextManager* m_itm = nullptr;

	size_t m_slot_index = 0;
	bool m_is_turn_active = false;
	int32_t m_turn_status = 1;
	size_t m_turn_id = 0;
	bool m_is_initialized = false;
	std::function<void()> m_on_start;
	std::function<void()> m_on_cancel;

	Application* const m_app;
	backend::State* m_state;
	ui::UI* const m_ui;
	util::random::Random* m_random = nullptr;

	types::Vec3 m_camera_position;
	types::Vec3 m_camera_angle;
	scene::Camera* m_camera = nullptr;
	scene::Light* m_light_a = nullptr;
	scene::Light* m_light_b = nullptr;
	scene::Scene* m_world_scene = nullptr;

	viewport_t m_viewport;
	camera_range_t m_camera_range;
	util::Clamper<float> m_screen_x;
	util::Clamper<float> m_screen_y;
	// Minimap fractions to world units.
	util::Clamper<float> m_minimap_x;
	util::Clamper<float> m_minimap_y;
	uint64_t m_minimap_request_id = 0;
	util::Scroller<types::Vec3> m_scroller;
	types::Vec3 m_scroll_target;
	util::Timer m_edge_timer;
	types::Vec2<float> m_edge_velocity;
	bool m_is_dragging = false;
	types::Vec2<float> m_drag_start;
	types::Vec2<float> m_last_mouse_position;
	uint8_t m_buttons_held = 0;
	float m_zoom_key_direction = 0.0f;
	bool m_camera_moved = false;
	bool m_zoom_changed = false;

	std::unordered_map<uint8_t, types::texture::Texture*> m_source_textures;
	types::texture::Texture* m_terrain_texture = nullptr;
	scene::actor::Instanced* m_terrain_actor = nullptr;
	actor::TileSelection* m_tile_selection = nullptr;
	std::unordered_map<scene::actor::Actor*, scene::actor::Instanced*> m_instanced_actors;
	uint64_t m_picking_request_id = 0;
	selection_mode_t m_selection_mode = SM_NONE;
	uint64_t m_camera_handler = 0;
	uint64_t m_map_handler = 0;
	bool m_is_resize_handler_set = false;

	uint64_t m_init_request_id = 0;
	uint64_t m_map_data_request_id = 0;
	uint64_t m_reset_request_id = 0;
	uint64_t m_save_map_request_id = 0;
	std::string m_map_directory;
	std::string m_map_filename;
	uint64_t m_frontend_requests_request_id = 0;
	uint64_t m_backend_requests_request_id = 0;

	widget::Minimap* m_minimap = nullptr;
	widget::TilePreview* m_tile_preview = nullptr;
	widget::TileResources* m_tile_resources = nullptr;
	widget::UnitPreview* m_unit_preview = nullptr;
	widget::BasePreview* m_base_preview = nullptr;
	// Both tables always describe the same bindings; an id whose last
	// element went keeps an empty set.
	std::unordered_map<uint32_t, std::unordered_map<size_t, std::unordered_set<ui::dom::Widget*>>> m_object_widgets;
	std::unordered_map<uint32_t, std::unordered_map<ui::dom::Widget*, size_t>> m_widget_objects;

	std::unordered_map<size_t, Slot*> m_slots;
	std::unordered_map<std::string, animation::AnimationDef*> m_animation_defs;
	// Undefined, but showings of them may still run.
	std::vector<animation::AnimationDef*> m_undefined_animation_defs;
	std::unordered_map<size_t, animation::Animation*> m_running_animations;
	std::vector<BackendRequest> m_backend_requests;
	// From Initialize until an exit begins or Deinitialize.
	backend::Game* m_game = nullptr;
};

}  // namespace frontend
}  // namespace game
