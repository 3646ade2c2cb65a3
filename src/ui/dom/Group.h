#pragma once

#include "ui/dom/Container.h"

namespace ui {
namespace dom {

// The plain container scripts make with "area": a box with child factories.
class Group : public Container {
	TORVIN_CLASS(Container, "Group")

public:
	Group(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
		Container* parent, const properties_t& properties, const std::string& tag = "group");
};

}  // namespace dom
}  // namespace ui
