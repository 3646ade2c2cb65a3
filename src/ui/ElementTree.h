/*
 * Declares the forwarding layer between the root object and the real elements. The root object
 * takes the shared instance from Get and names the root, popup, focusable or class to work on in
 * its calls, together with the script context where the work may need one.
 */
#pragma once

#include "ui/Elements.h"

namespace ui {

// The element classes behind the root object: a real root element, popups
// and focusables as elements. It holds no state, so one serves every root
// object.
class ElementTree : public Elements {
public:
	// The same pointer on each call; it is not null, and the caller does not own it.
	static ElementTree* Get();

	dom::Root* CreateRoot(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		UI* ui) override;
	void ClearRoot(
		dom::Root* root, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep) override;
	void DestroyRoot(
		dom::Root* root, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep) override;
	void ResizeRoot(dom::Root* root, uint16_t width, uint16_t height) override;
	bool ProcessEvent(
		dom::Root* root, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep, const input::Event& event) override;
	void AddChild(
		dom::Root* root, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep, dom::Object* child) override;
	void RemoveChild(
		dom::Root* root, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep, dom::Object* child) override;
	void Show(dom::Object* element) override;
	void Hide(dom::Object* element) override;
	void Focus(dom::Focusable* element) override;
	void Defocus(dom::Focusable* element) override;
	osk::Value* WrapRoot(
		dom::Root* root, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep) override;
	// The two overloads are told apart by the pointer's static type, so a bare nullptr would be
	// ambiguous.
	gc::Object* GetObject(dom::Root* root) override;
	gc::Object* GetObject(Class* cls) override;
};

}  // namespace ui
