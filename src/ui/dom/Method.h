#pragma once

#include "osk/callable/Native.h"

namespace ui {
namespace dom {

// A native method of an element. It keeps the element alive while a script
// still holds the method, since the function acts on the element directly.
class Method : public osk::callable::Native {
public:
	Method(gc::Space* space, osk::context::Context* ctx, gc::Object* owner, executor_t executor);

	void GetReachableObjects(gc::Reachable& reachable) override;

private:
	gc::Object* const m_owner;
};

}  // namespace dom
}  // namespace ui
