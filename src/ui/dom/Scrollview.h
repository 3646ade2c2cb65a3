#pragma once

#include <cstdint>

#include "ui/dom/Panel.h"

namespace ui {
namespace dom {

class Scrollbar;

// A panel that shows its content through a clipped viewport. The content
// lives in an inner container that grows with its children; every change of
// its size decides again which bars show, their ranges and where the content
// sits. The wheel anywhere over the view and a middle-button drag scroll it.
class Scrollview : public Panel {
	TORVIN_CLASS(Panel, "Scrollview")

public:
	Scrollview(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
		Container* parent, const properties_t& properties, const std::string& tag = "scrollview",
		bool has_factories = true);

	bool ProcessEvent(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const input::Event& event) override;
	void Destroy(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;
	void Clear(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;

	// With 0 x 0, the inner container's own extent.
	void UpdateScrollbars(uint64_t width, uint64_t height);

	void SetPadding(uint64_t padding);
	void SetHasVScroll(bool has);
	void SetHasHScroll(bool has);
	void SetAutoScroll(bool autoscroll) { m_is_autoscroll = autoscroll; }

	Container* GetInner() const { return m_inner; }
	Scrollbar* GetVScroll() const { return m_vscroll; }
	Scrollbar* GetHScroll() const { return m_hscroll; }

private:
	// Sets a visible bar's range; with autoscroll, one at its end (or newly
	// shown) stays at the end.
	void SetRange(Scrollbar* bar, float max, bool is_vertical);
	void Update();

	Scrollbar* m_vscroll;
	Scrollbar* m_hscroll;
	uint64_t m_padding = 0;
	bool m_is_autoscroll = false;
	Container* m_inner;
	bool m_has_vscroll = true;
	bool m_has_hscroll = true;
	bool m_is_updating = false;
	bool m_is_dragging = false;
	int32_t m_anchor_x = 0;
	int32_t m_anchor_y = 0;
	uint64_t m_drag_handler = 0;
};

}  // namespace dom
}  // namespace ui
