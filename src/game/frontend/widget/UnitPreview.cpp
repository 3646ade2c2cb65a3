/*
 * Shows a unit in a UI element as up to three meshes. OnData takes only the id from the script's
 * unit and binds the element to it or redraws it; Update clears the element and places the
 * frontend unit's preview meshes.
 */
#include "game/frontend/widget/UnitPreview.h"

#include "game/backend/unit/Unit.h"
#include "game/frontend/Game.h"
#include "game/frontend/unit/Unit.h"
#include "game/frontend/unit/UnitManager.h"
#include "osk/value/Object.h"
#include "types/mesh/Render.h"
#include "ui/dom/Widget.h"

namespace game {
namespace frontend {
namespace widget {

namespace {

// Fractions of the element, from its top-left corner: the third entry spans x 0.12 to 0.15 and so
// lies within the second, 0.06 to 0.29.
struct placement_t {
	types::Vec2<float> size;
	types::Vec2<float> position;
};
// The picture, the badge and the health bar.
constexpr placement_t kUnitPlacements[3] = {
	{ { 1.0f, 1.0f }, { 0.0f, 0.0f } },
	{ { 0.23f, 0.4f }, { 0.06f, 0.08f } },
	{ { 0.03f, 0.2933f }, { 0.12f, 0.16f } },
};

}  // namespace

UnitPreview::UnitPreview(Game* game, ui::UI* ui)
	: Widget(game, ui, kType, "unit-preview",
		  { { "unit", { true, osk::Value::T_OBJECT, backend::unit::Unit::WRAP_CLASS } } }) {}

void UnitPreview::Register(ui::dom::Widget* element) {
	SetUpdateHandler(element);
	SetUnbindingRemoveHandler(element);
}

void UnitPreview::OnData(ui::dom::Widget* element, const data_t& data) {
	const auto it = data.find("unit");
	const auto* object = it == data.end() ? nullptr : backend::unit::Unit::Unwrap(it->second);
	if (object) {
		const size_t id = object->GetId();
		BindOrRedraw(element, id, [this, id]() -> const void* {
			return m_game->GetUM()->GetUnitById(id);
		});
	}
}

void UnitPreview::Update(ui::dom::Widget* element, const void* data) {
	element->Clear();
	const auto* unit = static_cast<const unit::Unit*>(data);
	if (!unit) {
		return;
	}
	const auto& previews = unit->GetPreviewMeshes();
	// The index is both the actor id and the row of kUnitPlacements, so it must stay below 3; a
	// missing mesh is skipped without moving the later ones.
	for (uint64_t id = 0; id < previews.size(); id++) {
		const auto& preview = previews[id];
		if (preview.mesh) {
			AddMeshActor(element, id, preview.mesh, preview.texture, true, kUnitPlacements[id].size,
				kUnitPlacements[id].position);
		}
	}
}

}  // namespace widget
}  // namespace frontend
}  // namespace game
