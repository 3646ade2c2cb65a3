#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "game/frontend/TileObject.h"
#include "game/frontend/unit/Types.h"
#include "types/Vec3.h"
#include "util/Scroller.h"
#include "util/Timer.h"

namespace types {
namespace mesh {
class Render;
}
namespace texture {
class Texture;
}
}  // namespace types

namespace game {
namespace frontend {

class Slot;

namespace unit {

class BadgeDefs;
class SlotBadges;
class UnitDef;
class UnitManager;

// One unit on the map, drawn as its sprite, badge and health bar (or a stack
// marker when another unit of its tile is drawn in front). Its tile decides
// which of these it shows.
class Unit final : public TileObject {
public:
	// A mesh of a preview and the texture it is drawn with (not owned).
	struct preview_t {
		types::mesh::Render* mesh = nullptr;
		types::texture::Texture* texture = nullptr;
	};
	typedef std::array<preview_t, 3> previews_t;

	// Joins its tile at once.
	Unit(UnitManager* manager, BadgeDefs* badge_defs, size_t id, UnitDef* def, const Slot* slot, tile::Tile* tile,
		const types::Vec3& render_coords, bool is_owned, float movement, uint64_t morale,
		const std::string& morale_string, float health);
	Unit(const Unit&) = delete;
	Unit& operator=(const Unit&) = delete;
	// Leaves its tile.
	~Unit();

	void SetRenderCoords(const types::Vec3& coords) override;

	void Show();
	void Hide();
	void ShowBadge();
	void HideBadge();
	void ShowFakeBadge(uint8_t index);
	void HideFakeBadge();
	void StartBlinking();
	void StopBlinking(bool show_badge);

	void SetMovement(float movement);
	void SetHealth(float health);
	// Applies what the setters changed.
	void Refresh();

	// Moves the unit to another tile at once.
	void SetTile(tile::Tile* tile);
	// Scrolls the unit toward the tile; it stays on its old tile meanwhile.
	void StartMove(tile::Tile* destination);
	bool IsMoving() const { return m_move_scroller.IsRunning(); }
	// Blinking and the move scroll, catching up with every missed tick.
	void Iterate();

	size_t GetId() const { return m_id; }
	bool IsOwned() const { return m_is_owned; }
	bool IsActive() const { return m_is_active; }
	bool IsShown() const { return m_is_shown; }
	bool IsBlinking() const { return m_blink_timer.IsRunning(); }
	uint64_t GetRenderPriority() const;
	const types::Vec3& GetRenderCoords() const { return m_render_coords; }
	float GetMovement() const { return m_movement; }
	float GetHealth() const { return m_health; }
	uint64_t GetMorale() const { return m_morale; }
	const std::string& GetMoraleString() const { return m_morale_string; }
	UnitDef* GetDef() const { return m_def; }
	const previews_t& GetPreviewMeshes() const { return m_previews; }

	const std::string& GetName() const;
	std::string GetStatsString() const;
	std::string GetMovesString() const;

	// The instances the unit holds on its sprites, 0 for none.
	uint64_t GetSpriteInstanceId() const { return m_sprite_instance_id; }
	unit_sprite_t* GetBadge() const { return m_badge; }
	uint64_t GetBadgeInstanceId() const { return m_badge_instance_id; }
	unit_sprite_t* GetHealthBar() const { return m_healthbar; }
	uint64_t GetHealthBarInstanceId() const { return m_healthbar_instance_id; }
	uint64_t GetFakeBadgeInstanceId() const { return m_fake_badge_instance_id; }
	uint8_t GetFakeBadgeIndex() const { return m_fake_badge_index; }

	static constexpr float kActiveThreshold = 0.025f;

private:
	unit_sprite_t* GetSprite() const;
	// Takes an instance id from the record's counter when none is held.
	static void TakeInstanceId(unit_sprite_t* record, uint64_t& id);
	void PlaceBadge();
	void RemoveBadge();
	bool HasBadgeInstance() const;
	void UpdatePreviews();

	UnitManager* const m_manager;
	BadgeDefs* const m_badge_defs;
	SlotBadges* const m_slot_badges;
	const size_t m_id;
	UnitDef* const m_def;
	types::Vec3 m_render_coords;
	bool m_is_shown = false;
	uint64_t m_sprite_instance_id = 0;
	unit_sprite_t* m_badge = nullptr;
	uint64_t m_badge_instance_id = 0;
	unit_sprite_t* m_healthbar = nullptr;
	uint64_t m_healthbar_instance_id = 0;
	util::Timer m_blink_timer;
	uint64_t m_fake_badge_instance_id = 0;
	const bool m_is_owned;
	bool m_is_active;
	float m_movement;
	const uint64_t m_morale;
	const std::string m_morale_string;
	float m_health;
	bool m_is_dirty = true;
	uint8_t m_fake_badge_index = 0;
	previews_t m_previews;
	util::Scroller<types::Vec3> m_move_scroller;
};

}  // namespace unit
}  // namespace frontend
}  // namespace game
