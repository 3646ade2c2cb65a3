/*
 * Owns the frontend's bases, pop definitions and slot badges, and applies spawn, update and
 * despawn calls to them. A slot has to go through DefineSlot before a base is spawned in it, and a
 * pop's form through DefinePop before UpdateBase lists it. Spawns and updates are drawn by having
 * Services render the base's tile, after which the base preview widgets are refreshed. SelectBase
 * works towards the game instead: it triggers events that carry the backend's base object, found
 * by id.
 */
#include "game/frontend/base/BaseManager.h"

#include <memory>
#include <stdexcept>

#include "engine/Engine.h"
#include "game/backend/Game.h"
#include "game/backend/base/Base.h"
#include "game/backend/base/BaseManager.h"
#include "game/backend/base/PopDef.h"
#include "game/backend/map/Map.h"
#include "game/frontend/Services.h"
#include "game/frontend/Slot.h"
#include "game/frontend/base/Base.h"
#include "game/frontend/base/PopDef.h"
#include "game/frontend/base/SlotBadges.h"
#include "game/frontend/faction/Faction.h"
#include "game/frontend/text/InstancedTextManager.h"
#include "game/frontend/tile/Tile.h"
#include "game/frontend/tile/TileManager.h"
#include "game/frontend/unit/UnitManager.h"
#include "loader/font/FontLoader.h"
#include "loader/texture/TextureLoader.h"
#include "osk/value/Null.h"
#include "resource/ResourceManager.h"

namespace game {
namespace frontend {
namespace base {

namespace {

constexpr resource::resource_id_t kLabelFont = 63;  // arialn.ttf
constexpr resource::resource_id_t kBadgeFont = 64;  // arialnb.ttf
constexpr uint8_t kFontSize = 48;

}  // namespace

BaseManager::BaseManager(Services* game)
	: m_game(game)
	, m_ism(game->GetISM()) {}

BaseManager::~BaseManager() {
	// Bases go first: their destructor hides them through the badge sprites that SlotBadges
	// removes, and their pops point at the pop definitions.
	for (auto& [id, base] : m_bases) {
		delete base;
	}
	m_bases.clear();
	for (auto& [form, def] : m_pop_defs) {
		delete def;
	}
	for (auto& [index, badges] : m_slot_badges) {
		delete badges;
	}
}

void BaseManager::DefineSlot(const size_t slot_index, faction::Faction* faction) {
	// Loaded with the first seat, before any base, where the files a game
	// names load: a font that fails to load fails the game, not the program.
	if (!m_label_font) {
		m_label_font = m_game->GetITM()->GetInstancedFont(g_engine->GetFontLoader()->GetFont(kLabelFont, kFontSize));
	}
	if (!m_badge_font) {
		m_badge_font = m_game->GetITM()->GetInstancedFont(g_engine->GetFontLoader()->GetFont(kBadgeFont, kFontSize));
	}
	if (m_slot_badges.find(slot_index) == m_slot_badges.end()) {
		// No badge is rendered yet. The new object asks this manager for the badge font when a
		// base first needs a badge, so the font has to be loaded by then.
		m_slot_badges.emplace(slot_index, new SlotBadges(this, m_ism, slot_index, faction));
	}
}

SlotBadges* BaseManager::GetSlotBadges(const size_t slot_index) const {
	// at() throws for a slot without badges, and SpawnBase and UpdateBase rely on that to stop
	// early.
	return m_slot_badges.at(slot_index);
}

void BaseManager::DefinePop(const backend::base::PopDef* def, const uint64_t form) {
	if (m_pop_defs.find(form) != m_pop_defs.end()) {
		return;
	}
	auto* loader = g_engine->GetTextureLoader();
	const auto* resources = g_engine->GetResourceManager();
	// Turns each render, given as an origin and a size, into a texture region given by two
	// corners: x 10 and w 40 become 10 and 50. The order of the list is kept, and an empty list
	// gives an empty vector.
	const auto load = [&](const backend::base::PopDef::renders_t& renders) {
		std::vector<types::texture::Texture*> textures;
		for (const auto& r : renders) {
			const auto id = resources->FindResourceId(r.file);
			if (!id) {
				// Pops are drawn from the installation's pictures only.
				throw std::runtime_error("could not load texture: " + r.file);
			}
			textures.push_back(loader->GetTextureRegion(id, r.x, r.y, r.x + r.w, r.y + r.h, 0, 1.0f, 0));
		}
		return textures;
	};
	// Both sets are loaded before anything is filed, so a throw in either leaves the form free for
	// a later call.
	auto human = load(def->renders_human);
	auto progenitor = load(def->renders_progenitor);
	m_pop_defs.emplace(form, new PopDef{ def->name, std::move(human), std::move(progenitor) });
}

void BaseManager::UndefinePop(const std::string&) {}

const PopDef* BaseManager::GetPopDef(const uint64_t form) const {
	const auto it = m_pop_defs.find(form);
	if (it == m_pop_defs.end()) {
		throw std::out_of_range("pop of a definition never shown: form " + std::to_string(form));
	}
	return it->second;
}

void BaseManager::SpawnBase(const size_t base_id, const size_t slot_index, const types::Vec2<size_t>& tile_coords,
	const types::Vec3& render_coords, const std::string& name) {
	if (m_bases.find(base_id) != m_bases.end()) {
		return;
	}
	auto* tile = m_game->GetTM()->GetTile(tile_coords);
	const auto* slot = m_game->GetSlot(slot_index);
	// Called for its throw alone: an undefined slot stops here, before a label or a base is made.
	GetSlotBadges(slot_index);
	auto* faction = slot->GetFaction();
	// The base's once it stands: a faction picture that fails to load fails
	// its making.
	std::unique_ptr<text::InstancedText> label(
		m_game->GetITM()->CreateInstancedText(name, m_label_font, faction->text_color, faction->text_shadow_color));
	auto* base = new Base(this, base_id, name, slot, tile, render_coords, label.get());
	// The base deletes the label from now on, so the pointer must give it up or it would be
	// deleted twice.
	label.release();
	m_bases.emplace(base_id, base);
	// The constructor only joins the tile and draws nothing itself. The unit manager may be null,
	// and then no unit is passed as selected.
	m_game->RenderTile(tile, m_game->GetUM() ? m_game->GetUM()->GetSelectedUnit() : nullptr);
	m_game->RefreshObjectWidgets(Services::WT_BASE_PREVIEW, base_id);
}

void BaseManager::DespawnBase(const size_t base_id) {
	const auto it = m_bases.find(base_id);
	if (it == m_bases.end()) {
		return;
	}
	// The destructor hides the base and detaches it from its tile, so the refresh below runs on a
	// tile without it.
	delete it->second;
	m_bases.erase(it);
	m_game->RefreshSelectedTilePreviews(m_game->GetUM() ? m_game->GetUM()->GetSelectedUnit() : nullptr);
}

void BaseManager::UpdateBase(const size_t base_id, const size_t slot_index, const std::string& faction_id,
	const std::string& name, const FrontendRequest::pops_t& pops) {
	auto* base = GetBaseById(base_id);
	if (!base) {
		return;
	}
	// Set before the owner is handled, because a new label is made from GetName().
	base->SetName(name);
	if (faction_id != base->GetFaction()->id) {
		const auto* slot = m_game->GetSlot(slot_index);
		auto* faction = slot->GetFaction();
		// The slot must already carry the faction the update names. Otherwise the picture and
		// colours would come from a faction other than the one asked for.
		if (faction->id != faction_id) {
			throw std::runtime_error("base " + std::to_string(base_id) + " of slot " + std::to_string(slot_index) +
				" cannot belong to faction " + faction_id);
		}
		// Throws for an undefined slot while the base still has its old parts.
		GetSlotBadges(slot_index);
		// Must come before SetSlot, which drops the sprite pointer and the ids that Hide needs.
		base->Hide();
		base->SetSlot(slot, m_game->GetITM()->CreateInstancedText(
								base->GetName(), m_label_font, faction->text_color, faction->text_shadow_color));
	}
	// The list is completed before it replaces the old one, so an unknown form leaves the base's
	// pops as they were, though a new name or owner has been taken over by then.
	std::vector<Pop> new_pops;
	new_pops.reserve(pops.size());
	for (const auto& pop : pops) {
		const auto it = m_pop_defs.find(pop.popdef_form);
		if (it == m_pop_defs.end()) {
			throw std::out_of_range(
				"base " + std::to_string(base_id) + " holds a pop of a definition never shown: " + pop.popdef_id);
		}
		new_pops.push_back({ base, it->second, pop.variant });
	}
	base->SetPops(new_pops);
	// The redraw is where a changed pop count takes effect, as SetPops draws nothing.
	RefreshBase(base);
}

Base* BaseManager::GetBaseById(const size_t base_id) const {
	const auto it = m_bases.find(base_id);
	return it == m_bases.end() ? nullptr : it->second;
}

void BaseManager::RefreshBase(Base* base) {
	m_game->RenderTile(base->GetTile(), m_game->GetUM() ? m_game->GetUM()->GetSelectedUnit() : nullptr);
	m_game->RefreshObjectWidgets(Services::WT_BASE_PREVIEW, base->GetId());
}

void BaseManager::SelectBase(Base* base) {
	m_game->UpdateTilePreview(base->GetTile());
	auto* game = m_game->GetGame();
	// Without a backend game there is nothing to trigger events for, so only the tile preview is
	// updated.
	if (!game) {
		return;
	}
	const size_t base_id = base->GetId();
	const auto args = [game, base_id](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
						  osk::ExecutionPointer& ep, std::map<std::string, osk::Value*>& fields) {
		// Looked up when the event is built: the base may be gone by then.
		auto* found = game->GetBM() ? game->GetBM()->GetBase(base_id) : nullptr;
		fields["base"] = found ? found->Wrap(space, ctx, si, ep) : new osk::value::Null(space);
	};
	// One builder serves both events, so each carries the same single field, a wrapped base or
	// Null.
	m_game->Trigger(Services::TT_MAP, "base_preview", args);
	m_game->Trigger(Services::TT_GAME, "base_select", args);
}

}  // namespace base
}  // namespace frontend
}  // namespace game
