#pragma once

#include <cstdint>

#include "ui/dom/Container.h"

namespace ui {
namespace dom {

// The top of the element tree, one per root object; it always covers the
// window. Built initialised and shown.
class Root : public Container {
	TORVIN_CLASS(Container, "Root")

public:
	Root(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui);

	void Resize(uint16_t width, uint16_t height);
	// The whole tree forgets the root object first, so nothing it destroys
	// reaches back into a root object that is going.
	void Destroy(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;
};

}  // namespace dom
}  // namespace ui
