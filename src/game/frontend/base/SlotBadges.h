#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace types {
namespace texture {
class Texture;
}
}  // namespace types

namespace game {
namespace frontend {
namespace faction {
class Faction;
}
namespace sprite {
class InstancedSpriteManager;
struct InstancedSprite;
}  // namespace sprite
namespace base {

class BaseManager;

// A base badge and the counter its bases take instance ids from.
struct badge_t {
	sprite::InstancedSprite* sprite;
	uint64_t next_instance_id;
};

// The population badges of one slot: the pop count on a plate in the
// faction's colours, one look for guarded bases and one for unguarded, each
// rendered once.
class SlotBadges {
public:
	SlotBadges(BaseManager* manager, sprite::InstancedSpriteManager* ism, size_t slot_index,
		faction::Faction* faction);
	SlotBadges(const SlotBadges&) = delete;
	SlotBadges& operator=(const SlotBadges&) = delete;
	~SlotBadges();

	badge_t* GetBadge(size_t pop_count, bool is_guarded);
	sprite::InstancedSprite* CreateBadge(size_t pop_count, bool is_guarded);

private:
	struct badge_sprite_t {
		types::texture::Texture* texture;
		sprite::InstancedSprite* sprite;
	};

	BaseManager* const m_manager;
	sprite::InstancedSpriteManager* const m_ism;
	const size_t m_slot_index;
	faction::Faction* const m_faction;
	// Not guarded, guarded.
	std::unordered_map<size_t, std::pair<badge_t*, badge_t*>> m_badges;
	std::unordered_map<uint8_t, std::unordered_map<size_t, badge_sprite_t>> m_badge_sprites;
};

}  // namespace base
}  // namespace frontend
}  // namespace game
