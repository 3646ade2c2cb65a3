/*
 * Puts the concrete element and class types behind the interface that the root object calls.
 * CreateRoot makes a new root; the other calls go straight to the object they are given. Nothing
 * is kept between calls, so state such as the current root stays with the caller.
 */
#include "ui/ElementTree.h"

#include "ui/Class.h"
#include "ui/dom/Focusable.h"
#include "ui/dom/Root.h"

namespace ui {

// Built on the first call and kept until the program ends; callers share the one object and must
// not delete it.
ElementTree* ElementTree::Get() {
	static ElementTree tree;
	return &tree;
}

dom::Root* ElementTree::CreateRoot(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui) {
	// Nothing here keeps the new root: the caller stores the pointer and reports it to the
	// collector.
	return new dom::Root(space, ctx, si, ep, ui);
}

void ElementTree::ClearRoot(
	dom::Root* root, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	root->Clear(space, ctx, si, ep);
}

void ElementTree::DestroyRoot(
	dom::Root* root, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	root->Destroy(space, ctx, si, ep);
}

void ElementTree::ResizeRoot(dom::Root* root, uint16_t width, uint16_t height) {
	root->Resize(width, height);
}

bool ElementTree::ProcessEvent(
	dom::Root* root, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const input::Event& event) {
	return root->ProcessEvent(space, ctx, si, ep, event);
}

void ElementTree::AddChild(
	dom::Root* root, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	dom::Object* child) {
	root->AddChild(space, ctx, si, ep, child, false, false);
}

void ElementTree::RemoveChild(
	dom::Root* root, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	dom::Object* child) {
	root->RemoveChild(space, ctx, si, ep, child, true);
}

void ElementTree::Show(dom::Object* element) {
	element->Show();
}

void ElementTree::Hide(dom::Object* element) {
	element->Hide();
}

void ElementTree::Focus(dom::Focusable* element) {
	element->Focus();
}

void ElementTree::Defocus(dom::Focusable* element) {
	element->Defocus();
}

osk::Value* ElementTree::WrapRoot(
	dom::Root* root, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	return root->Wrap(space, ctx, si, ep);
}

// The conversion to the base pointer needs the full type, which a holder with only the forward
// declaration does not have.
gc::Object* ElementTree::GetObject(dom::Root* root) {
	return root;
}

gc::Object* ElementTree::GetObject(Class* cls) {
	return cls;
}

}  // namespace ui
