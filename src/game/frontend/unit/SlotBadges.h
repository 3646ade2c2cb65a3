#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "game/frontend/unit/Types.h"

namespace types {
class Vec3;
}

namespace game {
namespace frontend {
namespace faction {
class Faction;
}
namespace sprite {
class InstancedSpriteManager;
}
namespace unit {

class BadgeDefs;

// The badges and stack marker of one slot, repainted in its faction's border
// colour; each made on first use.
class SlotBadges {
public:
	SlotBadges(BadgeDefs* badge_defs, sprite::InstancedSpriteManager* ism, size_t slot_index,
		faction::Faction* faction);
	SlotBadges(const SlotBadges&) = delete;
	SlotBadges& operator=(const SlotBadges&) = delete;
	~SlotBadges();

	// The normal badge for active units, the greyed-out one otherwise.
	unit_sprite_t* GetBadgeSprite(uint64_t morale, bool is_active);
	// A new marker instance at the place of the index; returns its id.
	uint64_t ShowFakeBadge(const types::Vec3& coords, uint8_t index);
	void HideFakeBadge(uint64_t instance_id);

	typedef std::unordered_map<uint32_t, uint32_t> repaint_rules_t;
	const repaint_rules_t& GetColorMap() const { return m_color_map; }
	const repaint_rules_t& GetGreyColorMap() const { return m_grey_color_map; }

private:
	unit_sprite_t* GetFakeBadge();

	BadgeDefs* const m_badge_defs;
	sprite::InstancedSpriteManager* const m_ism;
	const std::string m_name;
	faction::Faction* const m_faction;
	// Normal, greyed out.
	std::unordered_map<uint64_t, std::pair<unit_sprite_t*, unit_sprite_t*>> m_badges;
	repaint_rules_t m_color_map;
	repaint_rules_t m_grey_color_map;
	unit_sprite_t* m_fake_badge = nullptr;
};

}  // namespace unit
}  // namespace frontend
}  // namespace game
