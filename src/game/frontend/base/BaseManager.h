#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/Class.h"
#include "game/FrontendRequest.h"
#include "types/Vec2.h"
#include "types/Vec3.h"

namespace game {
namespace backend {
namespace base {
class PopDef;
}
}  // namespace backend

namespace frontend {

class Services;
namespace faction {
class Faction;
}
namespace sprite {
class InstancedSpriteManager;
}
namespace text {
class InstancedFont;
}

namespace base {

class Base;
class SlotBadges;
struct PopDef;

// The main thread's picture of the game's bases, with the pop definitions
// and the badges of every slot. Main thread only.
class BaseManager : public common::Class {
	TORVIN_CLASS(common::Class, "BaseManager")

public:
	explicit BaseManager(Services* game);
	BaseManager(const BaseManager&) = delete;
	BaseManager& operator=(const BaseManager&) = delete;
	~BaseManager() override;

	Services* GetGame() const { return m_game; }

	// A slot that has badges keeps them. The first one loads the label and
	// badge fonts (null until then); a font that fails to load is the
	// loader's std::runtime_error.
	void DefineSlot(size_t slot_index, faction::Faction* faction);
	// Files the definition under its form, which base updates name; a form
	// filed already stays. A render file that is no legacy resource is
	// std::out_of_range, with nothing filed.
	void DefinePop(const backend::base::PopDef* def, uint64_t form);
	// Every form stays filed: pops of it may be listed still.
	void UndefinePop(const std::string& id);
	// std::out_of_range for a form never filed.
	const PopDef* GetPopDef(uint64_t form) const;

	// An id in use is ignored; an undefined slot is std::out_of_range.
	void SpawnBase(size_t base_id, size_t slot_index, const types::Vec2<size_t>& tile_coords,
		const types::Vec3& render_coords, const std::string& name);
	void DespawnBase(size_t base_id);
	// Name, owner and pops of a base, then it is drawn again. A new owner of
	// another faction rebuilds the base's faction parts.
	void UpdateBase(size_t base_id, size_t slot_index, const std::string& faction_id, const std::string& name,
		const FrontendRequest::pops_t& pops);
	Base* GetBaseById(size_t base_id) const;
	void RefreshBase(Base* base);
	void SelectBase(Base* base);

	// std::out_of_range for a slot not defined.
	SlotBadges* GetSlotBadges(size_t slot_index) const;
	text::InstancedFont* GetBadgeFont() const { return m_badge_font; }
	text::InstancedFont* GetLabelFont() const { return m_label_font; }

private:
	Services* const m_game;
	sprite::InstancedSpriteManager* const m_ism;
	text::InstancedFont* m_label_font = nullptr;
	text::InstancedFont* m_badge_font = nullptr;
	std::unordered_map<size_t, SlotBadges*> m_slot_badges;
	// By form: an id may name another form, or none, while bases hold pops
	// of one it named.
	std::unordered_map<uint64_t, PopDef*> m_pop_defs;
	std::unordered_map<size_t, Base*> m_bases;
};

}  // namespace base
}  // namespace frontend
}  // namespace game
