/*
 * Places a text actor at the area's bottom-left corner, rounded before clamping, as soon as a
 * different actor is set and again on each UpdateImpl; without an actor nothing moves.
 */
#include "ui/geometry/Text.h"

#include <cmath>

#include "scene/actor/Text.h"
#include "types/Vec3.h"
#include "ui/UI.h"

namespace ui {
namespace geometry {

Text::Text(const UI* ui, Geometry* parent)
	: Geometry(ui, parent, GT_TEXT) {}

void Text::SetActor(scene::actor::Text* actor) {
	if (actor == m_actor) {
		return;
	}
	m_actor = actor;
	if (m_actor) {
		UpdateImpl();
	}
}

void Text::UpdateImpl() {
	if (!m_actor) {
		return;
	}
	m_actor->SetPosition(types::Vec3(
		m_ui->ClampX(std::round(m_area.left)), m_ui->ClampY(std::round(m_area.bottom)), m_area.zindex));
}

}  // namespace geometry
}  // namespace ui
