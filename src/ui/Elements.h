#pragma once

#include <cstdint>

#include "osk/Types.h"

namespace gc {
class Object;
class Space;
}  // namespace gc
namespace input {
class Event;
}
namespace osk {
class ExecutionPointer;
class Value;
namespace context {
class Context;
}
}  // namespace osk

namespace ui {

class Class;
class UI;
namespace dom {
class Object;
class Focusable;
class Root;
}  // namespace dom

// What the root object asks of the element classes: the root element, the
// elements it places in the popup slot or focuses, and the style classes it
// keeps. The root object reaches them only through this, so it is built and
// tested apart from them; without one it has no root element, and popups and
// focusables are tracked without being told.
class Elements {
public:
	virtual ~Elements() = default;

	virtual dom::Root* CreateRoot(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui) = 0;
	// Removes what scripts added to it; its own embedded children stay.
	virtual void ClearRoot(
		dom::Root* root, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep) = 0;
	virtual void DestroyRoot(
		dom::Root* root, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep) = 0;
	virtual void ResizeRoot(dom::Root* root, uint16_t width, uint16_t height) = 0;
	// True when an element handled the event.
	virtual bool ProcessEvent(
		dom::Root* root, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep, const input::Event& event) = 0;
	// Files the element under the root, neither shown nor embedded.
	virtual void AddChild(
		dom::Root* root, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep, dom::Object* child) = 0;
	// Unfiles the element without destroying it.
	virtual void RemoveChild(
		dom::Root* root, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep, dom::Object* child) = 0;

	virtual void Show(dom::Object* element) = 0;
	virtual void Hide(dom::Object* element) = 0;
	virtual void Focus(dom::Focusable* element) = 0;
	virtual void Defocus(dom::Focusable* element) = 0;

	// The root element's script object; none unless the tree has one.
	virtual osk::Value* WrapRoot(
		dom::Root* /*root*/, gc::Space* /*space*/, osk::context::Context* /*ctx*/, const osk::si_t& /*si*/,
		osk::ExecutionPointer& /*ep*/) {
		return nullptr;
	}

	// The collected objects behind the root element and a style class.
	virtual gc::Object* GetObject(dom::Root* root) = 0;
	virtual gc::Object* GetObject(Class* cls) = 0;
};

}  // namespace ui
