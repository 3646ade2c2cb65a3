/*
 * Builds a window from four parts and connects script properties to them, all in the constructor.
 * The blocker, body and header are embedded in the window itself, the title in the header. Offsets
 * on each part's geometry make the layout, and later changes reach the parts through setters or
 * through properties forwarded under another name. The parts must exist before the properties are
 * registered, because setters and forwards use their pointers.
 */
#include "ui/dom/Window.h"

#include "osk/callable/Native.h"
#include "osk/value/Bool.h"
#include "osk/value/Int.h"
#include "ui/dom/Surface.h"
#include "ui/dom/Text.h"
#include "ui/geometry/Geometry.h"

namespace ui {
namespace dom {

namespace {

typedef geometry::Geometry G;

}  // namespace

Window::Window(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
	Container* parent, const properties_t& properties)
	: Panel(space, ctx, si, ep, ui, parent, properties, "window", false) {
	GetGeometry()->SetAlign(G::ALIGN_CENTER);

	m_blocker = new Surface(space, ctx, si, ep, ui, this, {}, "surface");
	Embed(m_blocker, false);
	auto* blocker = m_blocker->GetGeometry();
	// Position 1 measures against the viewport instead of the window's area, so the zero offsets
	// below reach the screen's edges wherever the window sits.
	blocker->SetPosition(1);
	blocker->SetTop(0.0f);
	// Giving a side after its opposite drops any fixed size on that axis, so the box stretches
	// between the two offsets. The body and title rely on this too.
	blocker->SetBottom(0.0f);
	blocker->SetLeft(0.0f);
	blocker->SetRight(0.0f);
	for (const char* event : { "mousemove", "mousedown", "mouseup" }) {
		m_blocker->On(
			space, ctx, si, ep, event,
			new osk::callable::Native(
				space, ctx,
				[](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
				   const std::vector<osk::Value*>&) -> osk::Value* { return new osk::value::Bool(space, true); }));
	}

	m_body = new Container(space, ctx, si, ep, ui, this, {}, "window_body", true);
	Embed(m_body, true);
	auto* body = m_body->GetGeometry();
	body->SetAlign(G::ALIGN_TOP | G::ALIGN_HCENTER);
	body->SetLeft(0.0f);
	body->SetRight(0.0f);
	body->SetBottom(0.0f);

	m_header = new Panel(space, ctx, si, ep, ui, this, {}, "window_header", true);
	Embed(m_header, true);
	auto* header = m_header->GetGeometry();
	header->SetAlign(G::ALIGN_TOP | G::ALIGN_HCENTER);
	header->SetLeft(0.0f);
	header->SetRight(0.0f);
	header->SetTop(0.0f);

	m_title = new Text(space, ctx, si, ep, ui, m_header, {});
	m_header->Embed(m_title, true);
	auto* title = m_title->GetGeometry();
	title->SetAlign(G::ALIGN_CENTER);
	// Once the title has a width, centring replaces these offsets: 60 wide in a header from 0 to
	// 200, it spans 70 to 130.
	title->SetLeft(0.0f);
	title->SetRight(0.0f);
	title->SetTop(0.0f);
	title->SetBottom(0.0f);

	// Until "header_height" is given, the header is one pixel high.
	header->SetHeight(1.0f);
	body->SetTop(0.0f);

	Property(
		space, ctx, si, ep, "blocker", osk::Value::T_STRING, nullptr, 0,
		[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			   osk::Value* value) {
			// The background is set before showing, so the blocker does not appear with an earlier
			// one.
			m_blocker->WrapSet("background", value, space, ctx, si, ep);
			m_blocker->Show();
		},
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) { m_blocker->Hide(); });
	ForwardPropertyRenamed(space, ctx, si, ep, "header_background", "background", m_header);
	ForwardPropertyRenamed(space, ctx, si, ep, "header_border", "border", m_header);
	Property(
		space, ctx, si, ep, "header_height", osk::Value::T_INT, new osk::value::Int(space, 20), 0,
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&, osk::Value* value) {
			const auto height = static_cast<float>(static_cast<osk::value::Int*>(value)->value);
			// For 20 the header is 21 high and the body starts at 20, so they share one unit, just
			// as 1 and 0 do when the property is unset.
			m_header->GetGeometry()->SetHeight(height + 1.0f);
			m_body->GetGeometry()->SetTop(height);
		},
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
			m_header->GetGeometry()->SetHeight(1.0f);
			m_body->GetGeometry()->SetTop(0.0f);
		});
	Property(
		space, ctx, si, ep, "header_padding", osk::Value::T_INT, nullptr, 0,
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&, osk::Value* value) {
			// This insets the header's own box, moving its top down and its sides in; its height
			// stays.
			m_header->GetGeometry()->SetPadding(static_cast<float>(static_cast<osk::value::Int*>(value)->value));
		},
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
			m_header->GetGeometry()->SetPadding(0.0f);
		});
	ForwardPropertyRenamed(space, ctx, si, ep, "title", "text", m_title);
	ForwardPropertyRenamed(space, ctx, si, ep, "header_color", "color", m_title);
	ForwardPropertyRenamed(space, ctx, si, ep, "header_font", "font", m_title);
	ForwardPropertyRenamed(space, ctx, si, ep, "header_transform", "transform", m_title);
	ForwardFactories(space, ctx, si, ep, m_body);
}

}  // namespace dom
}  // namespace ui
