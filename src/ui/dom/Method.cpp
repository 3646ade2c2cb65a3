/*
 * Ties a native function to the element it acts on and reports that owner to the collector after
 * the base's own objects.
 */
#include "ui/dom/Method.h"

#include "gc/Reachable.h"

namespace ui {
namespace dom {

Method::Method(gc::Space* space, osk::context::Context* ctx, gc::Object* owner, executor_t executor)
	: osk::callable::Native(space, ctx, std::move(executor))
	, m_owner(owner) {}

void Method::GetReachableObjects(gc::Reachable& reachable) {
	osk::callable::Native::GetReachableObjects(reachable);
	reachable.Visit(m_owner);
}

}  // namespace dom
}  // namespace ui
