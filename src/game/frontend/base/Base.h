#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/frontend/TileObject.h"
#include "game/frontend/base/Pop.h"
#include "types/Vec3.h"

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
namespace faction {
class Faction;
struct base_sprite_t;
}  // namespace faction
namespace sprite {
struct InstancedSprite;
}
namespace text {
class InstancedText;
}

namespace base {

class BaseManager;
class SlotBadges;
struct badge_t;

// One base on the map: its faction's picture for its size class and tile
// kind, its name label and its population badge, guarded while units stand
// on its tile. Its tile decides when it is drawn.
class Base final : public TileObject {
public:
	struct preview_t {
		types::mesh::Render* mesh = nullptr;
		types::texture::Texture* texture = nullptr;
	};
	struct previews_t {
		preview_t base;
		preview_t badge;
	};

	// Takes the label; joins its tile, which shows it.
	Base(BaseManager* manager, size_t id, const std::string& name, const Slot* slot, tile::Tile* tile,
		const types::Vec3& render_coords, text::InstancedText* name_label);
	Base(const Base&) = delete;
	Base& operator=(const Base&) = delete;
	// Leaves its tile.
	~Base();

	size_t GetId() const { return m_id; }
	const std::string& GetName() const { return m_name; }
	faction::Faction* GetFaction() const { return m_faction; }
	const previews_t& GetPreviews() const { return m_previews; }
	const std::vector<Pop>& GetPops() const { return m_pops; }
	bool IsShown() const { return m_is_shown; }
	bool IsGuarded() const { return m_is_guarded; }
	const types::Vec3& GetRenderCoords() const { return m_render_coords; }
	text::InstancedText* GetNameLabel() const { return m_name_label; }

	// The instances the base holds, 0 for none.
	faction::base_sprite_t* GetBaseSprite() const { return m_base_sprite; }
	uint64_t GetBaseInstanceId() const { return m_base_instance_id; }
	badge_t* GetBadge() const { return m_badge; }
	uint64_t GetBadgeInstanceId() const { return m_badge_instance_id; }

	void SetName(const std::string& name);
	void SetPops(const std::vector<Pop>& pops);
	// Moves the base to another slot and faction: picture, badges and a new
	// label in the faction's colours. The base must be hidden.
	void SetSlot(const Slot* slot, text::InstancedText* name_label);

	void Show();
	void Hide();
	void ShowIfHidden();
	void SetRenderCoords(const types::Vec3& coords) override;
	void UpdateGuarded();

	// The size class of a pop count: 0 to 3.
	static uint8_t GetSizeClass(size_t pop_count);

private:
	types::Vec3 GetBadgeCoords() const;
	void SetPreview(preview_t& preview, const sprite::InstancedSprite* sprite);

	BaseManager* const m_manager;
	SlotBadges* m_slot_badges;
	const size_t m_id;
	std::string m_name;
	faction::Faction* m_faction;
	types::Vec3 m_render_coords;
	faction::base_sprite_t* m_base_sprite = nullptr;
	text::InstancedText* m_name_label;
	bool m_is_shown = false;
	uint64_t m_base_instance_id = 0;
	size_t m_pop_count = 0;
	badge_t* m_badge = nullptr;
	uint64_t m_badge_instance_id = 0;
	bool m_is_guarded;
	previews_t m_previews;
	std::vector<Pop> m_pops;
};

}  // namespace base
}  // namespace frontend
}  // namespace game
