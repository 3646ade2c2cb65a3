/*
 * Gives a slot's units their badges in faction colours by repainting the shared sprites of
 * BadgeDefs. The constructor derives two colour maps from the border colour, one for the badges
 * and one for the stack marker; the sprites are made later, on demand. Units hold pointers to the
 * records kept here and take instance ids from them, so the records must outlive the units.
 */
#include "game/frontend/unit/SlotBadges.h"

#include "game/frontend/faction/Faction.h"
#include "game/frontend/sprite/InstancedSpriteManager.h"
#include "game/frontend/unit/BadgeDefs.h"
#include "scene/actor/Instanced.h"
#include "types/Color.h"
#include "types/Vec3.h"

namespace game {
namespace frontend {
namespace unit {

namespace {

// The reds of the badge cells that take the faction's colours.
const uint32_t kSourceColor = types::Color::RGB(252, 0, 0);
const uint32_t kSourceShade = types::Color::RGB(125, 0, 0);

}  // namespace

SlotBadges::SlotBadges(
	BadgeDefs* badge_defs, sprite::InstancedSpriteManager* ism, size_t slot_index, faction::Faction* faction)
	: m_badge_defs(badge_defs)
	, m_ism(ism)
	, m_name("UnitBadges_" + std::to_string(slot_index))
	, m_faction(faction) {
	const auto& c = faction->border_color.GetValue();
	// Lifts a component halfway to 1 and then halves it: 1.0 becomes 0.5 and 0.0 becomes 0.25, so
	// black still gets a visible shade.
	const auto shade = [](float v) {
		return (v * 0.5f + 0.5f) * 0.5f;
	};
	m_color_map[kSourceColor] = types::Color(c.r, c.g, c.b, 1.0f).GetRGBA();
	m_color_map[kSourceShade] = types::Color(shade(c.r), shade(c.g), shade(c.b), 1.0f).GetRGBA();
	// Squeezes components into 0.3 to 0.5, which mutes the colour. Both reds map to this one
	// value, so the marker loses the difference between them.
	const auto grey = [](float v) {
		return static_cast<float>((v / 2.5 + 0.6) * 0.5);
	};
	const uint32_t greyed = types::Color(grey(c.r), grey(c.g), grey(c.b), 1.0f).GetRGBA();
	m_grey_color_map[kSourceColor] = greyed;
	m_grey_color_map[kSourceShade] = greyed;
}

SlotBadges::~SlotBadges() {
	for (auto& [morale, pair] : m_badges) {
		for (auto* badge : { pair.first, pair.second }) {
			// Either half of a pair is null if no unit ever asked for that state.
			if (badge) {
				m_ism->RemoveRepaintedInstancedSpriteByKey(badge->sprite->key);
				delete badge;
			}
		}
	}
	if (m_fake_badge) {
		m_ism->RemoveRepaintedInstancedSpriteByKey(m_fake_badge->sprite->key);
		delete m_fake_badge;
	}
}

unit_sprite_t* SlotBadges::GetBadgeSprite(uint64_t morale, const bool is_active) {
	morale = m_badge_defs->ClampMorale(morale);
	auto& pair = m_badges[morale];
	auto*& badge = is_active ? pair.first : pair.second;
	if (!badge) {
		// Progenitors use row 0 when active and 1 when not; others use 2 and 3. The greyed look
		// comes from the row, as both states are repainted with m_color_map.
		const uint8_t row = (m_faction->is_progenitor ? 0 : 2) + (is_active ? 0 : 1);
		auto* source = m_badge_defs->GetBadgeSprite(row, morale);
		auto* sprite = m_ism->GetRepaintedInstancedSprite(
			m_name + "_" + std::to_string(morale) + (is_active ? "_NORMAL" : "_GREYEDOUT"), source, m_color_map);
		// Allocated separately, so the pointer handed out does not depend on the map's storage.
		// Ids start at 1, leaving 0 free to mean "none".
		badge = new unit_sprite_t{ sprite, 1 };
	}
	return badge;
}

unit_sprite_t* SlotBadges::GetFakeBadge() {
	if (!m_fake_badge) {
		auto* sprite =
			m_ism->GetRepaintedInstancedSprite(m_name + "_FAKE", m_badge_defs->GetFakeBadgeSprite(), m_grey_color_map);
		m_fake_badge = new unit_sprite_t{ sprite, 1 };
	}
	return m_fake_badge;
}

uint64_t SlotBadges::ShowFakeBadge(const types::Vec3& coords, const uint8_t index) {
	auto* marker = GetFakeBadge();
	// Ids only count up, so a removed marker's id is not handed out again.
	const uint64_t id = marker->next_instance_id++;
	marker->sprite->actor->SetInstance(id, BadgeDefs::GetFakeBadgePosition(coords, index), {});
	return id;
}

void SlotBadges::HideFakeBadge(const uint64_t instance_id) {
	GetFakeBadge()->sprite->actor->RemoveInstance(instance_id);
}

}  // namespace unit
}  // namespace frontend
}  // namespace game
