/*
 * Draws one unit as instances of shared sprites: its body, a morale badge, a health bar and, when
 * stacked, a marker. For each of these the unit keeps an instance id, where 0 means none was taken
 * yet. The tile decides which unit is shown and calls Show, Hide and the badge methods. Setters
 * only store values and mark the unit dirty; Refresh then picks the matching sprites, and Iterate
 * drives blinking and movement from their timers.
 */
#include "game/frontend/unit/Unit.h"

#include <cmath>

#include "game/frontend/Services.h"
#include "game/frontend/Slot.h"
#include "game/frontend/Types.h"
#include "game/frontend/sprite/InstancedSprite.h"
#include "game/frontend/sprite/PreviewMesh.h"
#include "game/frontend/tile/Tile.h"
#include "game/frontend/tile/TileManager.h"
#include "game/frontend/unit/BadgeDefs.h"
#include "game/frontend/unit/SlotBadges.h"
#include "game/frontend/unit/UnitDef.h"
#include "game/frontend/unit/UnitManager.h"
#include "scene/actor/Instanced.h"
#include "scene/actor/Sprite.h"
#include "types/mesh/Render.h"
#include "types/texture/Texture.h"
#include "util/String.h"

namespace game {
namespace frontend {
namespace unit {

namespace {

constexpr uint64_t kMoveDurationMs = 125;

scene::actor::Instanced* ActorOf(const unit_sprite_t* record) {
	return record->sprite->actor;
}

// The tile's render position with y turned upward, as units are placed.
types::Vec3 PlaceOf(const tile::Tile* tile) {
	const auto& c = tile->GetRenderData().coords;
	return { c.x, -c.y, c.z };
}

// The unit owns the preview mesh, so the old one is freed before it is replaced. The texture is
// borrowed from the sprite's actor and must not be deleted.
void SetPreview(Unit::preview_t& preview, const unit_sprite_t* record) {
	delete preview.mesh;
	preview.mesh = sprite::CreatePreviewMesh(record->sprite);
	preview.texture = record->sprite->actor->GetSpriteActor()->GetTexture();
}

}  // namespace

Unit::Unit(UnitManager* manager, BadgeDefs* badge_defs, const size_t id, UnitDef* def, const Slot* slot,
	tile::Tile* tile, const types::Vec3& render_coords, const bool is_owned, const float movement,
	const uint64_t morale, const std::string& morale_string, const float health)
	: TileObject(TOT_UNIT, tile)
	, m_manager(manager)
	, m_badge_defs(badge_defs)
	, m_slot_badges(manager->GetSlotBadges(slot->GetIndex()))
	, m_id(id)
	, m_def(def)
	, m_render_coords(render_coords)
	, m_is_owned(is_owned)
	, m_is_active(is_owned && movement >= kActiveThreshold)
	, m_movement(movement)
	, m_morale(morale)
	, m_morale_string(morale_string)
	, m_health(health) {
	m_badge = m_slot_badges->GetBadgeSprite(m_morale, m_is_active);
	m_healthbar = m_badge_defs->GetHealthBarSprite(m_health);
	// Needs the badge and health bar records chosen just above.
	UpdatePreviews();
	// Comes last because the tile calls straight back into this unit for its priority and may show
	// it at once.
	m_tile->AddUnit(this);
}

Unit::~Unit() {
	if (m_is_shown) {
		ActorOf(GetSprite())->RemoveInstance(m_sprite_instance_id);
		RemoveBadge();
		m_blink_timer.Stop();
	}
	// Must run while the unit is still usable, since the tile may call Hide and HideFakeBadge on
	// it.
	m_tile->RemoveUnit(this);
	// The tile takes the marker down when it redraws; a unit it no longer
	// listed keeps its own.
	HideFakeBadge();
	for (auto& preview : m_previews) {
		delete preview.mesh;
	}
}

unit_sprite_t* Unit::GetSprite() const {
	return m_def->GetSprite(m_morale);
}

// Ids are unique per record, not overall. With the counter at 7 the unit gets 7 and the counter
// moves to 8; later calls leave the id alone, so hiding and showing again reuses it.
void Unit::TakeInstanceId(unit_sprite_t* record, uint64_t& id) {
	if (id == 0) {
		id = record->next_instance_id++;
	}
}

void Unit::PlaceBadge() {
	TakeInstanceId(m_badge, m_badge_instance_id);
	TakeInstanceId(m_healthbar, m_healthbar_instance_id);
	ActorOf(m_badge)->SetInstance(m_badge_instance_id, BadgeDefs::GetBadgePosition(m_render_coords), {});
	ActorOf(m_healthbar)->SetInstance(m_healthbar_instance_id, BadgeDefs::GetHealthBarPosition(m_render_coords), {});
}

// Removes the instances but keeps their ids for the next PlaceBadge.
void Unit::RemoveBadge() {
	ActorOf(m_badge)->RemoveInstance(m_badge_instance_id);
	ActorOf(m_healthbar)->RemoveInstance(m_healthbar_instance_id);
}

bool Unit::HasBadgeInstance() const {
	// The id outlives the instance, so only the actor can tell whether the badge is up at this
	// moment.
	return m_badge_instance_id && ActorOf(m_badge)->HasInstance(m_badge_instance_id);
}

void Unit::Show() {
	if (m_is_shown) {
		return;
	}
	auto* sprite = GetSprite();
	TakeInstanceId(sprite, m_sprite_instance_id);
	ActorOf(sprite)->SetInstance(m_sprite_instance_id, m_render_coords, {});
	PlaceBadge();
	m_is_shown = true;
}

void Unit::Hide() {
	if (!m_is_shown) {
		return;
	}
	ActorOf(GetSprite())->RemoveInstance(m_sprite_instance_id);
	// A running timer would let Iterate put the badge of a hidden unit back.
	m_blink_timer.Stop();
	RemoveBadge();
	m_is_shown = false;
}

void Unit::ShowBadge() {
	PlaceBadge();
}

void Unit::HideBadge() {
	RemoveBadge();
}

void Unit::ShowFakeBadge(const uint8_t index) {
	if (m_fake_badge_instance_id) {
		// Redrawing a tile often yields the same index, and the marker then stays as it is.
		// Another index means another place, so the old instance is taken down first.
		if (m_fake_badge_index == index) {
			return;
		}
		m_slot_badges->HideFakeBadge(m_fake_badge_instance_id);
	}
	m_fake_badge_instance_id = m_slot_badges->ShowFakeBadge(m_render_coords, index);
	m_fake_badge_index = index;
}

void Unit::HideFakeBadge() {
	if (m_fake_badge_instance_id) {
		m_slot_badges->HideFakeBadge(m_fake_badge_instance_id);
		m_fake_badge_instance_id = 0;
		m_fake_badge_index = 0;
	}
}

void Unit::StartBlinking() {
	// Blinking starts with the badge off; the first tick in Iterate brings it back.
	RemoveBadge();
	m_blink_timer.SetInterval(BadgeDefs::GetBlinkInterval());
}

void Unit::StopBlinking(const bool show_badge) {
	m_blink_timer.Stop();
	if (show_badge) {
		PlaceBadge();
	} else {
		RemoveBadge();
	}
}

void Unit::SetRenderCoords(const types::Vec3& coords) {
	m_render_coords = coords;
	if (m_sprite_instance_id) {
		ActorOf(GetSprite())->UpdateInstance(m_sprite_instance_id, coords, {});
	}
	if (m_badge_instance_id) {
		ActorOf(m_badge)->UpdateInstance(m_badge_instance_id, BadgeDefs::GetBadgePosition(coords), {});
	}
	if (m_healthbar_instance_id) {
		ActorOf(m_healthbar)->UpdateInstance(m_healthbar_instance_id, BadgeDefs::GetHealthBarPosition(coords), {});
	}
	if (m_fake_badge_instance_id) {
		const uint8_t index = m_fake_badge_index;
		// SlotBadges has no way to move a marker, so it is replaced by a new instance with a new
		// id at the same index.
		m_slot_badges->HideFakeBadge(m_fake_badge_instance_id);
		m_fake_badge_instance_id = m_slot_badges->ShowFakeBadge(coords, index);
	}
	m_is_dirty = true;
}

void Unit::SetMovement(const float movement) {
	// An unchanged value leaves the unit clean and spares a refresh. NaN differs even from itself
	// and so counts as a change each time.
	if (movement != m_movement || std::isnan(movement) || std::isnan(m_movement)) {
		m_movement = movement;
		m_is_dirty = true;
	}
}

void Unit::SetHealth(const float health) {
	if (health != m_health || std::isnan(health) || std::isnan(m_health)) {
		m_health = health;
		m_is_dirty = true;
	}
}

void Unit::Refresh() {
	if (!m_is_dirty) {
		return;
	}
	m_is_dirty = false;
	if (m_is_owned && m_movement >= kActiveThreshold) {
		m_is_active = true;
	} else {
		m_is_active = false;
		m_blink_timer.Stop();
		RemoveBadge();
	}
	// Noted before the records are swapped, because the check reads the current record and id.
	const bool had_badge = HasBadgeInstance();
	if (had_badge) {
		RemoveBadge();
	}

	auto* badge = m_slot_badges->GetBadgeSprite(m_morale, m_is_active);
	if (badge != m_badge) {
		if (m_badge_instance_id) {
			// The old instance lives in the old record's actor, so it must be removed before
			// m_badge is overwritten; afterwards nothing would lead back to it.
			ActorOf(m_badge)->RemoveInstance(m_badge_instance_id);
		}
		m_badge = badge;
		// Takes a fresh id outright. TakeInstanceId would keep the old non-zero id, which came
		// from another record's counter and could belong to another unit here.
		m_badge_instance_id = badge->next_instance_id++;
	} else {
		TakeInstanceId(m_badge, m_badge_instance_id);
	}
	auto* healthbar = m_badge_defs->GetHealthBarSprite(m_health);
	// The record changes only when health crosses to another level: from 1.0 to 0.5 it goes from
	// level 24 to 12, while 0.5 to 0.49 keeps the same bar.
	if (healthbar != m_healthbar) {
		if (m_healthbar_instance_id) {
			ActorOf(m_healthbar)->RemoveInstance(m_healthbar_instance_id);
		}
		m_healthbar = healthbar;
		m_healthbar_instance_id = healthbar->next_instance_id++;
	} else {
		TakeInstanceId(m_healthbar, m_healthbar_instance_id);
	}

	// After the swap, so that the previews show the new badge and bar.
	UpdatePreviews();
	if (had_badge) {
		PlaceBadge();
	}
	m_manager->RefreshUnit(this);
}

void Unit::SetTile(tile::Tile* tile) {
	// The old tile must drop the unit while m_tile still points to it. Both calls redraw their
	// tile, and the unit's position is brought up to date last.
	m_tile->RemoveUnit(this);
	m_tile = tile;
	m_tile->AddUnit(this);
	UpdateFromTile();
}

// Starts the slide to the destination without changing m_tile; the tile's unit list is updated
// separately through SetTile.
void Unit::StartMove(tile::Tile* destination) {
	m_move_scroller.Stop();
	m_blink_timer.Stop();
	PlaceBadge();
	HideFakeBadge();
	// A unit hidden in a stack or under a base is made visible for the move, without asking its
	// tile.
	if (!m_is_shown) {
		auto* sprite = GetSprite();
		TakeInstanceId(sprite, m_sprite_instance_id);
		ActorOf(sprite)->SetInstance(m_sprite_instance_id, m_render_coords, {});
		PlaceBadge();
		m_is_shown = true;
	}
	const types::Vec3 from = PlaceOf(m_tile);
	types::Vec3 target = PlaceOf(destination);
	// Half the map width in tiles makes one full turn, as a row has a tile at every second x.
	const float period = static_cast<float>(m_manager->GetGame()->GetTM()->GetWidth()) * TileScale().x * 0.5f;
	const float wrapped = from.x > 0.0f ? target.x + period : target.x - period;
	// Takes the shorter way round the map. With a period of 40, going from x = 19 to -20 compares
	// 39 with the wrapped target 20, only 1 away, so the unit slides across the seam.
	if (std::fabs(wrapped - from.x) < std::fabs(target.x - from.x)) {
		target.x = wrapped;
	}
	m_move_scroller.Scroll(from, target, kMoveDurationMs);
}

void Unit::Iterate() {
	// Handles all ticks since the last call; an even number leaves the badge as it was.
	while (m_blink_timer.HasTicked()) {
		if (HasBadgeInstance()) {
			RemoveBadge();
		} else {
			PlaceBadge();
		}
	}
	while (m_move_scroller.HasTicked()) {
		SetRenderCoords(m_move_scroller.GetPosition());
	}
}

uint64_t Unit::GetRenderPriority() const {
	// An active unit of morale 3 and health 0.5 scores 200 + 6 + 60 + 4 = 270. Being active
	// outweighs the unit type and a full health together (200 against 68).
	const int64_t k = (m_is_active ? 200 : 0) + 2 * static_cast<int64_t>(m_morale) +
		(m_def->GetId() == "SporeLauncher" ? 0 : 60);
	const float priority = static_cast<float>(k) + 8.0f * m_health;
	// A health below the range must not turn the priority negative.
	return priority > 0.0f ? static_cast<uint64_t>(priority) : 0;
}

const std::string& Unit::GetName() const {
	return m_def->GetName();
}

std::string Unit::GetStatsString() const {
	return m_def->GetStatsString();
}

std::string Unit::GetMovesString() const {
	return m_def->IsImmovable() ? "" : "Moves: " + util::String::ApproximateFloat(m_movement);
}

// Slots are fixed as body, badge and health bar, in that order. Call it again whenever one of
// those records changes.
void Unit::UpdatePreviews() {
	SetPreview(m_previews[0], GetSprite());
	SetPreview(m_previews[1], m_badge);
	SetPreview(m_previews[2], m_healthbar);
}

}  // namespace unit
}  // namespace frontend
}  // namespace game
