#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace gc {
class Space;
}
namespace osk {
class ExecutionPointer;
class GCWrappable;
class Value;
struct si_t;
namespace context {
class Context;
}
}  // namespace osk

namespace game {
namespace backend {
class Game;
}

namespace frontend {

class Slot;
namespace sprite {
class InstancedSpriteManager;
}
namespace text {
class InstancedTextManager;
}
namespace tile {
class Tile;
class TileManager;
}  // namespace tile
namespace unit {
class Unit;
class UnitManager;
}  // namespace unit
namespace base {
class BaseManager;
}

// What the frontend game module offers the managers and widgets it owns.
// The managers depend on this alone, so each can be built and tested
// without a running game.
class Services {
public:
	// Fills the fields of a script event.
	typedef std::function<void(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep, std::map<std::string, osk::Value*>& args)>
		event_args_t;

	// Widget types of the preview widgets bound to units and bases.
	static constexpr uint32_t WT_UNIT_PREVIEW = 4;
	static constexpr uint32_t WT_BASE_PREVIEW = 5;

	virtual ~Services() = default;

	virtual sprite::InstancedSpriteManager* GetISM() const = 0;
	virtual text::InstancedTextManager* GetITM() const = 0;
	virtual tile::TileManager* GetTM() const = 0;
	virtual unit::UnitManager* GetUM() const = 0;
	virtual base::BaseManager* GetBM() const = 0;

	// The game core, null before the map scene exists.
	virtual backend::Game* GetGame() const = 0;
	virtual size_t GetSlotIndex() const = 0;
	virtual bool IsTurnActive() const = 0;
	// std::out_of_range for a slot never defined.
	virtual Slot* GetSlot(size_t index) const = 0;

	// Selection.
	virtual void SetSelectedTile(tile::Tile* tile) = 0;
	virtual void ClearSelection() = 0;
	// Selects the selected tile again, naming the unit (null for none).
	virtual void ReselectTile(unit::Unit* unit) = 0;
	virtual unit::Unit* GetSelectedTileMostImportantUnit() const = 0;

	// Redraws the tile with the unit in front; previews follow when it is the
	// selected tile.
	virtual void RenderTile(tile::Tile* tile, unit::Unit* unit) = 0;
	virtual void RefreshSelectedTilePreviews(unit::Unit* unit) = 0;
	virtual void RefreshTilePreviews(tile::Tile* tile, unit::Unit* unit) = 0;
	virtual void UpdateTilePreview(tile::Tile* tile) = 0;
	// Redraws the preview widgets bound to the object.
	virtual void RefreshObjectWidgets(uint32_t widget_type, size_t object_id) = 0;
	virtual void ScrollToTile(const tile::Tile* tile, bool center) = 0;

	// What a triggered event is fired on: the game core's module or its map.
	enum trigger_target_t {
		TT_GAME,
		TT_MAP,
	};
	// Triggers a script event on a script-visible object of the game core,
	// found when the event runs: the game thread replaces and deletes the map
	// meanwhile. Nothing when there is none by then.
	virtual void Trigger(trigger_target_t target, const std::string& event, const event_args_t& args) = 0;
	// Queues the report that a running animation has been shown.
	virtual void SendAnimationFinished(size_t running_animation_id) = 0;
};

}  // namespace frontend
}  // namespace game
