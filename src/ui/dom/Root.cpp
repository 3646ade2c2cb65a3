/*
 * Builds the parentless top element, registers the "window" factory that fills it, and passes new
 * window sizes on to its geometry.
 */
#include "ui/dom/Root.h"

#include "ui/dom/Window.h"

namespace ui {
namespace dom {

Root::Root(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui)
	: Container(space, ctx, si, ep, ui, nullptr, {}, "root", true) {
	Factory(
		space, ctx, si, ep, "window",
		[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			   const properties_t& properties) -> Object* {
			// The parent is looked up when the factory runs, so a window goes into whatever
			// factory target is set at that moment.
			return new Window(space, ctx, si, ep, GetUI(), GetFactoryTarget(), properties);
		});
	InitProperties(space, ctx, si, ep);
	Show();
}

void Root::Resize(uint16_t width, uint16_t height) {
	GetGeometry()->SetWidth(static_cast<float>(width));
	GetGeometry()->SetHeight(static_cast<float>(height));
}

void Root::Destroy(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	UnsetUI();
	Container::Destroy(space, ctx, si, ep);
}

}  // namespace dom
}  // namespace ui
