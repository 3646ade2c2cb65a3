#pragma once

#include "ui/dom/Panel.h"

namespace ui {
namespace dom {

class Surface;
class Text;

// A panel centred in its parent with a header strip holding a centred title
// and a body that takes the children scripts create on the window. Its
// blocker, shown on request, covers the screen and swallows the mouse
// movements, presses and releases meant for what lies beneath.
class Window : public Panel {
	TORVIN_CLASS(Panel, "Window")

public:
	Window(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
		Container* parent, const properties_t& properties);

	Panel* GetHeader() const { return m_header; }
	Text* GetTitle() const { return m_title; }
	Container* GetBody() const { return m_body; }
	Surface* GetBlocker() const { return m_blocker; }

private:
	Panel* m_header;
	Text* m_title;
	Container* m_body;
	Surface* m_blocker;
};

}  // namespace dom
}  // namespace ui
