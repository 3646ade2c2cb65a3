/*
 * Draws one base as three parts, a picture, a name label and a badge, and keeps a preview mesh for
 * the picture and the badge. SetPops only stores the new list; Show compares its size with the
 * count last drawn and changes sprites and previews if they differ. An instance id comes from the
 * counter of the sprite it is used with, and 0 means none taken yet. Hide removes instances by the
 * stored sprite and id, so it has to run before either is replaced.
 */
#include "game/frontend/base/Base.h"

#include "game/frontend/Slot.h"
#include "game/frontend/Types.h"
#include "game/frontend/base/BaseManager.h"
#include "game/frontend/base/SlotBadges.h"
#include "game/frontend/faction/Faction.h"
#include "game/frontend/sprite/InstancedSprite.h"
#include "game/frontend/sprite/PreviewMesh.h"
#include "game/frontend/text/InstancedText.h"
#include "game/frontend/tile/Tile.h"
#include "scene/actor/Instanced.h"
#include "scene/actor/Sprite.h"
#include "types/mesh/Render.h"

namespace game {
namespace frontend {
namespace base {

namespace {

// A base's size class is the index of the last threshold its pops reach.
constexpr size_t kSizeThresholds[] = { 1, 4, 8, 15 };
// The label lies a little above and in front of the base.
constexpr types::Vec3 kLabelOffset = { 0.0f, -0.25f, -0.25f };
// Where the badge lies, in tiles.
constexpr types::Vec2<float> kBadgeOffset = { -0.5f, -0.6f };

}  // namespace

// The last threshold not above the count wins: 7 pops reach 1 and 4 but not 8, giving class 1, and
// 15 or more give 3. A count of 0 reaches none and stays in class 0. The thresholds must stay in
// ascending order.
uint8_t Base::GetSizeClass(const size_t pop_count) {
	uint8_t size_class = 0;
	for (uint8_t i = 0; i < std::size(kSizeThresholds); i++) {
		if (kSizeThresholds[i] <= pop_count) {
			size_class = i;
		}
	}
	return size_class;
}

Base::Base(BaseManager* manager, const size_t id, const std::string& name, const Slot* slot, tile::Tile* tile,
	const types::Vec3& render_coords, text::InstancedText* name_label)
	: TileObject(TOT_BASE, tile)
	, m_manager(manager)
	, m_slot_badges(manager->GetSlotBadges(slot->GetIndex()))
	, m_id(id)
	, m_name(name)
	, m_faction(slot->GetFaction())
	, m_render_coords(render_coords)
	, m_name_label(name_label)
	, m_is_guarded(!tile->GetUnits().empty()) {
	// These are the pictures for no pops, matching the initial m_pop_count of 0, so the first Show
	// rebuilds them only if pops have arrived.
	SetPreview(m_previews.base, m_faction->GetBaseSprite(m_tile->IsWater(), 0, 0)->sprite);
	m_badge = m_slot_badges->GetBadge(0, m_is_guarded);
	SetPreview(m_previews.badge, m_badge->sprite);
	// Joined last: if a picture above throws, the tile holds no pointer to a base that was never
	// finished.
	m_tile->SetBase(this);
}

Base::~Base() {
	// Hide still uses the label, so it comes before the deletes.
	Hide();
	m_tile->UnsetBase();
	delete m_name_label;
	delete m_previews.base.mesh;
	delete m_previews.badge.mesh;
}

// The mesh belongs to the preview and is replaced; the texture is borrowed from the sprite's actor
// and never deleted here.
void Base::SetPreview(preview_t& preview, const sprite::InstancedSprite* sprite) {
	delete preview.mesh;
	preview.mesh = sprite::CreatePreviewMesh(sprite);
	preview.texture = sprite->actor->GetSpriteActor()->GetTexture();
}

void Base::SetName(const std::string& name) {
	if (name != m_name) {
		m_name = name;
	}
}

void Base::SetPops(const std::vector<Pop>& pops) {
	m_pops = pops;
}

void Base::SetSlot(const Slot* slot, text::InstancedText* name_label) {
	m_slot_badges = m_manager->GetSlotBadges(slot->GetIndex());
	m_faction = slot->GetFaction();
	delete m_name_label;
	m_name_label = name_label;
	// Nothing is removed from the old sprites here, which is why the base must be hidden already.
	// The zeroed ids make the next Show take new ones from the counters of the new sprites.
	m_base_sprite = nullptr;
	m_base_instance_id = 0;
	m_badge_instance_id = 0;
	SetPreview(m_previews.base,
		m_faction->GetBaseSprite(m_tile->IsWater(), GetSizeClass(m_pop_count), 0)->sprite);
	m_badge = m_slot_badges->GetBadge(m_pop_count, m_is_guarded);
	SetPreview(m_previews.badge, m_badge->sprite);
}

types::Vec3 Base::GetBadgeCoords() const {
	// kBadgeOffset.y is negative and is subtracted, so y grows by 0.6 of the scaled tile height,
	// while x falls by half the tile scale.
	return { m_render_coords.x + kBadgeOffset.x * TileScale().x,
		m_render_coords.y - kBadgeOffset.y * TileScale().y * kSpriteHeightFactor, m_render_coords.z };
}

void Base::Show() {
	const size_t n = m_pops.size();
	const bool is_water = m_tile->IsWater();
	if (n != m_pop_count) {
		m_pop_count = n;
		// The old ids are dropped without removing their instances, so a base whose pop count
		// changed must be hidden before it is shown again.
		m_base_instance_id = 0;
		m_badge_instance_id = 0;
		SetPreview(m_previews.base, m_faction->GetBaseSprite(is_water, GetSizeClass(n), 0)->sprite);
		m_badge = m_slot_badges->GetBadge(n, m_is_guarded);
		SetPreview(m_previews.badge, m_badge->sprite);
	}
	// Fetched even when the count is unchanged, since SetSlot leaves the pointer null.
	m_base_sprite = m_faction->GetBaseSprite(is_water, GetSizeClass(n), 0);
	if (!m_base_instance_id) {
		m_base_instance_id = m_base_sprite->next_instance_id++;
	}
	m_base_sprite->sprite->actor->SetInstance(m_base_instance_id, m_render_coords, {});
	m_name_label->ShowAt({ m_render_coords.x + kLabelOffset.x, m_render_coords.y + kLabelOffset.y,
		m_render_coords.z + kLabelOffset.z });
	if (!m_badge_instance_id) {
		m_badge_instance_id = m_badge->next_instance_id++;
	}
	m_badge->sprite->actor->SetInstance(m_badge_instance_id, GetBadgeCoords(), {});
	m_is_shown = true;
}

void Base::Hide() {
	if (!m_is_shown) {
		return;
	}
	m_base_sprite->sprite->actor->RemoveInstance(m_base_instance_id);
	m_name_label->Hide();
	m_badge->sprite->actor->RemoveInstance(m_badge_instance_id);
	m_is_shown = false;
}

void Base::ShowIfHidden() {
	if (!m_is_shown) {
		Show();
	}
}

// The base ends up shown, even if it was hidden before the call.
void Base::SetRenderCoords(const types::Vec3& coords) {
	Hide();
	m_render_coords = coords;
	Show();
}

void Base::UpdateGuarded() {
	const bool is_guarded = !m_tile->GetUnits().empty();
	if (is_guarded == m_is_guarded) {
		return;
	}
	if (m_is_shown) {
		// Done while m_badge still names the sprite that holds this instance.
		m_badge->sprite->actor->RemoveInstance(m_badge_instance_id);
	}
	// The id belongs to the old badge's counter. A hidden base keeps 0 and gets its new id in
	// Show.
	m_badge_instance_id = 0;
	m_is_guarded = is_guarded;
	m_badge = m_slot_badges->GetBadge(m_pops.size(), is_guarded);
	SetPreview(m_previews.badge, m_badge->sprite);
	if (m_is_shown) {
		m_badge_instance_id = m_badge->next_instance_id++;
		m_badge->sprite->actor->SetInstance(m_badge_instance_id, GetBadgeCoords(), {});
	}
}

}  // namespace base
}  // namespace frontend
}  // namespace game
