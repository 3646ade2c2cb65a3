#include "ui/dom/Widget.h"

#include "ui/geometry/Rectangle.h"

namespace ui {
namespace dom {

Widget::Widget(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
	Container* parent, const properties_t& properties)
	: Area(space, ctx, si, ep, ui, parent, properties, "widget") {}

void Widget::Clear() {
	GetGeometry()->AsRectangle()->ClearActors();
	ClearActors();
}

}  // namespace dom
}  // namespace ui
