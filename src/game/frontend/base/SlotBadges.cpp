/*
 * Renders pop counts as small framed number plates and caches them for one slot. GetBadge hands
 * out a badge with its instance counter, and on first use has CreateBadge draw the texture and
 * obtain a sprite for it. The faction must outlive this object's use, since its text colour is
 * read whenever a new badge is drawn.
 */
#include "game/frontend/base/SlotBadges.h"

#include <string>

#include "game/frontend/Types.h"
#include "game/frontend/base/BaseManager.h"
#include "game/frontend/faction/Faction.h"
#include "game/frontend/sprite/InstancedSpriteManager.h"
#include "game/frontend/text/InstancedFont.h"
#include "types/Color.h"
#include "types/texture/Texture.h"

namespace game {
namespace frontend {
namespace base {

namespace {

// Margin around the number, and width of the black frame.
constexpr uint8_t kMargin = 3;
// World units per badge pixel, before the map's factors.
constexpr types::Vec2<float> kBadgeScale = { 0.005f, 0.0075f };
constexpr float kBadgeZ = 0.008f;

}  // namespace

SlotBadges::SlotBadges(
	BaseManager* manager, sprite::InstancedSpriteManager* ism, const size_t slot_index, faction::Faction* faction)
	: m_manager(manager)
	, m_ism(ism)
	, m_slot_index(slot_index)
	, m_faction(faction) {}

SlotBadges::~SlotBadges() {
	for (auto& [guarded, sprites] : m_badge_sprites) {
		for (auto& [count, badge] : sprites) {
			// The sprite goes before the texture it was made from.
			m_ism->RemoveInstancedSpriteByKey(badge.sprite->key);
			delete badge.texture;
		}
	}
	for (auto& [count, pair] : m_badges) {
		delete pair.first;
		delete pair.second;
	}
}

badge_t* SlotBadges::GetBadge(const size_t pop_count, const bool is_guarded) {
	// A count seen for the first time starts with two null pointers, so each look is made only
	// when asked for.
	auto& pair = m_badges[pop_count];
	auto*& badge = is_guarded ? pair.second : pair.first;
	if (!badge) {
		// Ids start at 1 because Base treats 0 as no instance.
		badge = new badge_t{ CreateBadge(pop_count, is_guarded), 1 };
	}
	return badge;
}

sprite::InstancedSprite* SlotBadges::CreateBadge(const size_t pop_count, const bool is_guarded) {
	auto& sprites = m_badge_sprites[is_guarded];
	const auto it = sprites.find(pop_count);
	if (it != sprites.end()) {
		return it->second.sprite;
	}
	const types::Color transparent(0.0f, 0.0f, 0.0f, 0.0f);
	const types::Color black(0.0f, 0.0f, 0.0f, 1.0f);
	const types::Color& color = m_faction->text_color;
	auto* texture = is_guarded
		? m_manager->GetBadgeFont()->GetTextTexture(std::to_string(pop_count), color, black, transparent, kMargin)
		: m_manager->GetBadgeFont()->GetTextTexture(std::to_string(pop_count), transparent, color, black, kMargin);
	const uint32_t w = static_cast<uint32_t>(texture->GetWidth());
	const uint32_t h = static_cast<uint32_t>(texture->GetHeight());
	// Four bars of kMargin pixels cover the edges, corners included: at a height of 40 they take
	// rows 0 to 2 and 37 to 39. The text was given the same margin to leave room for them.
	texture->Fill(0, 0, w - 1, kMargin - 1, black);
	texture->Fill(0, h - kMargin, w - 1, h - 1, black);
	texture->Fill(0, 0, kMargin - 1, h - 1, black);
	texture->Fill(w - kMargin, 0, w - 1, h - 1, black);
	texture->FullUpdate();
	// The key has to differ by slot, count and look, as in BaseBadge_2_5_guarded for slot 2 and 5
	// pops. World size follows pixel size: a width of 40 gives 0.2 times the tile scale, so digits
	// keep their size on wider plates.
	auto* sprite = m_ism->GetInstancedSprite("BaseBadge_" + std::to_string(m_slot_index) + "_" +
			std::to_string(pop_count) + (is_guarded ? "_guarded" : "_unguarded"),
		texture, { 0, 0 }, { w, h }, { w / 2, h / 2 },
		{ kBadgeScale.x * TileScale().x * w, kBadgeScale.y * TileScale().y * kSpriteHeightFactor * h }, ZL_TEXT,
		kBadgeZ);
	sprites.emplace(pop_count, badge_sprite_t{ texture, sprite });
	return sprite;
}

}  // namespace base
}  // namespace frontend
}  // namespace game
