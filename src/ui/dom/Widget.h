#pragma once

#include "ui/dom/Area.h"

namespace ui {
namespace dom {

// An area whose content native code draws (the minimap, the previews). Only
// what the root object's registry needs is here: the script properties
// "type" and "data", the native handlers and textures come with the element
// itself.
class Widget : public Area {
	TORVIN_CLASS(Area, "Widget")

public:
	Widget(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
		Container* parent, const properties_t& properties);

	// Drops the native content: the meshes the node places and every actor.
	virtual void Clear();
};

}  // namespace dom
}  // namespace ui
