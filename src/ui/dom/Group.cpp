/*
 * Passes its constructor arguments on to Container with true as the last one; no other behaviour
 * is added here.
 */
#include "ui/dom/Group.h"

namespace ui {
namespace dom {

Group::Group(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
	Container* parent, const properties_t& properties, const std::string& tag)
	: Container(space, ctx, si, ep, ui, parent, properties, tag, true) {}

}  // namespace dom
}  // namespace ui
