/*
 * Draws a base from up to two meshes, its picture and its badge. Script data reaches OnData, which
 * reduces the game core's base to an id and binds the element to a lookup of the frontend's base
 * with that id. Update gets the frontend base and rebuilds the element from nothing.
 */
#include "game/frontend/widget/BasePreview.h"

#include "game/backend/base/Base.h"
#include "game/frontend/Game.h"
#include "game/frontend/base/Base.h"
#include "game/frontend/base/BaseManager.h"
#include "osk/value/Bool.h"
#include "osk/value/Object.h"
#include "types/mesh/Render.h"
#include "ui/dom/Widget.h"

namespace game {
namespace frontend {
namespace widget {

BasePreview::BasePreview(Game* game, ui::UI* ui)
	: Widget(game, ui, kType, "base-preview",
		  {
			  { "base", { true, osk::Value::T_OBJECT, backend::base::Base::CLASS_NAME } },
			  { "no_badge", { false, osk::Value::T_BOOL, "" } },
		  }) {}

void BasePreview::Register(ui::dom::Widget* element) {
	SetUpdateHandler(element);
	SetUnbindingRemoveHandler(element);
}

void BasePreview::OnData(ui::dom::Widget* element, const data_t& data) {
	const auto it = data.find("base");
	const auto* object = it == data.end() ? nullptr : backend::base::Base::Unwrap(it->second);
	// Without a base in the data, the element's binding is left as it was.
	if (object) {
		const size_t id = object->m_id;
		// The lambda holds the id and not the base, so each call looks the base up anew.
		BindOrRedraw(element, id, [this, id]() -> const void* {
			return m_game->GetBM()->GetBaseById(id);
		});
	}
}

void BasePreview::Update(ui::dom::Widget* element, const void* data) {
	// Cleared before the null check, so a missing base leaves nothing behind and actors 0 and 1
	// are not added on top of old ones.
	element->Clear();
	const auto* base = static_cast<const base::Base*>(data);
	if (!base) {
		return;
	}
	const auto& previews = base->GetPreviews();
	if (previews.base.mesh) {
		AddMeshActor(element, 0, previews.base.mesh, previews.base.texture, true, { 1.0f, 1.0f }, { 0.0f, 0.0f });
	}
	// Data unset after binding leaves the badge in.
	if (element->GetDataObject()) {
		const auto& data = element->GetData();
		const auto it = data.find("no_badge");
		// The type is checked before the cast. A missing, non-boolean or false value keeps the
		// badge.
		if (it != data.end() && it->second->Deref()->type == osk::Value::T_BOOL &&
			static_cast<const osk::value::Bool*>(it->second->Deref())->value) {
			return;
		}
	}
	if (previews.badge.mesh) {
		AddMeshActor(element, 1, previews.badge.mesh, previews.badge.texture, true, { 0.16f, 0.27f }, { 0.04f, 0.04f });
	}
}

}  // namespace widget
}  // namespace frontend
}  // namespace game
