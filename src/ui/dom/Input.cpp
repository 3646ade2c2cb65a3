/*
 * Keeps the field's text in m_value and draws it through an embedded label that also carries the
 * cursor. Keys reach ProcessEventImpl, which builds the new text and hands it to SetValue; that
 * redraws the label, updates the script's "value", reports "change" and realigns. A script
 * assigning "value" takes the same path through the property's setter. Show and Hide join and
 * leave the root object's focus order, while Focus and Defocus start and stop the blink timer.
 */
#include "ui/dom/Input.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/Engine.h"
#include "input/Input.h"
#include "osk/value/String.h"
#include "scene/actor/Text.h"
#include "types/Font.h"
#include "ui/UI.h"
#include "ui/dom/Text.h"
#include "ui/geometry/Geometry.h"
#include "util/String.h"

namespace ui {
namespace dom {

namespace {

typedef geometry::Geometry G;

// The cursor flips once per interval, so a full on and off cycle takes 500 ms.
constexpr uint64_t BLINK_INTERVAL_MS = 250;

// How far the font's printable glyphs reach above and below the baseline.
struct line_t {
	int64_t ascent = 0;
	int64_t descent = 0;
};
// Takes the highest top and the deepest bottom over the glyphs from code 32 on, skipping those
// without rows. A glyph with 12 rows and a top of 9 reaches 3 below the baseline; a font without
// such glyphs gives 0 and 0.
line_t LineOf(const types::Font& font) {
	line_t line;
	for (size_t c = 32; c < types::Font::kGlyphCount; c++) {
		const auto& glyph = font.m_glyphs[c];
		if (!glyph.rows) {
			continue;
		}
		line.ascent = std::max<int64_t>(line.ascent, glyph.top);
		line.descent = std::max<int64_t>(line.descent, static_cast<int64_t>(glyph.rows) - glyph.top);
	}
	return line;
}

}  // namespace

Input::Input(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
	Container* parent, const properties_t& properties)
	: Panel(space, ctx, si, ep, ui, parent, properties, "Input", false) {
	m_label = new Text(space, ctx, si, ep, ui, this, {});
	auto* label = m_label->GetGeometry();
	label->SetAlign(G::ALIGN_LEFT | G::ALIGN_VCENTER);
	label->SetLeft(4.0f);
	label->SetRight(4.0f);
	Embed(m_label, true);
	GetGeometry()->SetOverflowMode(G::OM_HIDDEN);
	UpdateLabel();

	Property(
		space, ctx, si, ep, "value", osk::Value::T_STRING, new osk::value::String(space, ""), 0,
		[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			   osk::Value* value) { SetValue(space, ctx, si, ep, static_cast<osk::value::String*>(value)->Text()); });
	ForwardProperty(space, ctx, si, ep, "color", m_label);
	ForwardProperty(space, ctx, si, ep, "font", m_label);
	AddEventTypes({ input::EV_CHANGE, input::EV_INPUT });

	// Each waiting tick flips the cursor, but the label is redrawn once after the loop, and not at
	// all without a tick.
	AddIterativeHandler([this]() {
		bool is_changed = false;
		while (m_blink_timer.HasTicked()) {
			m_is_cursor_shown = !m_is_cursor_shown;
			is_changed = true;
		}
		if (is_changed) {
			UpdateLabel();
		}
	});
	AddGeometryHandler(G::GH_ON_AREA_UPDATE, [this]() { Align(); });
	// A new font changes where the line stands.
	m_label->AddGeometryHandler(G::GH_ON_AREA_UPDATE, [this]() { Align(); });
}

void Input::UpdateLabel() {
	// A space holds the cursor's place while it is hidden: "ab" shows as "ab_" or "ab ".
	m_label->SetText(m_value + (m_is_cursor_shown ? "_" : " "));
}

void Input::Align() {
	auto* label = m_label->GetGeometry();
	const auto& area = GetGeometry()->GetArea();
	const G::align_t side = area.width > label->GetArea().width ? G::ALIGN_LEFT : G::ALIGN_RIGHT;
	const auto* font = m_label->GetActor()->GetFont();
	if (!font) {
		label->SetAlign(side | G::ALIGN_VCENTER);
		return;
	}
	// The text stands on the bottom of its area and its descenders hang
	// below it: centred by its area, an underscore fell off the field. The
	// whole line is centred instead, the baseline on a whole pixel.
	const line_t line = LineOf(*font);
	// With a height of 20, an ascent of 11 and a descent of 3, the baseline is floor(6 * 0.5) + 11
	// = 14. A label 16 high then gets a top of -2, which puts its bottom on 14.
	const float baseline =
		std::floor((area.height - static_cast<float>(line.ascent + line.descent)) * 0.5f) + line.ascent;
	label->SetAlign(side | G::ALIGN_TOP);
	label->SetTop(baseline - label->GetHeight());
}

void Input::Show() {
	// A removed input never joins the focus order again.
	if (IsVisible() || IsDestroyed()) {
		return;
	}
	Container::Show();
	if (auto* ui = GetUI()) {
		m_is_in_focus_order = true;
		ui->AddFocusable(this);
	}
}

void Input::Hide() {
	if (!IsVisible()) {
		return;
	}
	// The flag pairs each AddFocusable with one RemoveFocusable; an input shown without a root
	// object was not added.
	if (auto* ui = GetUI(); ui && m_is_in_focus_order) {
		m_is_in_focus_order = false;
		ui->RemoveFocusable(this);
	}
	Drawable::Hide();
}

void Input::Focus() {
	if (m_is_focused) {
		return;
	}
	m_is_focused = true;
	m_blink_timer.SetInterval(BLINK_INTERVAL_MS);
	// The cursor shows at once instead of waiting for the first tick.
	if (!m_is_cursor_shown) {
		m_is_cursor_shown = true;
		UpdateLabel();
	}
}

void Input::Defocus() {
	if (!m_is_focused) {
		return;
	}
	m_is_focused = false;
	m_blink_timer.Stop();
	if (m_is_cursor_shown) {
		m_is_cursor_shown = false;
		UpdateLabel();
	}
}

void Input::SetValue(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::string& value) {
	// Equal text stops here without an event, which also ends the recursion when a "change"
	// handler assigns the same value again.
	if (value == m_value) {
		return;
	}
	m_value = value;
	UpdateLabel();
	// UpdateProperty stores the value for scripts without running the setter, so SetValue is not
	// entered again from here.
	UpdateProperty("value", new osk::value::String(space, m_value));
	Report(space, ctx, si, ep, input::EV_CHANGE);
	// A "change" handler may have removed the input, and its label with it.
	if (IsDestroyed()) {
		return;
	}
	Align();
}

void Input::Report(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	input::event_type_t type) {
	// The event refers to a text of its own, so a handler that changes the
	// value meanwhile does not change what this event carries.
	const std::string value = m_value;
	input::Event event;
	event.SetType(type);
	event.data.value = &value;
	ProcessEvent(space, ctx, si, ep, event);
}

bool Input::ProcessEventImpl(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const input::Event& event) {
	// A click on an input that already has the focus is not taken here; it goes on to the base.
	if (event.type == input::EV_MOUSE_DOWN && event.data.mouse.button == input::MB_LEFT && !m_is_focused) {
		if (auto* ui = GetUI()) {
			ui->Focus(this);
		}
		return true;
	}
	if (event.type == input::EV_KEY_DOWN && m_is_focused) {
		const auto& key = event.data.key;
		switch (key.code) {
			case input::K_BACKSPACE:
				if (!m_value.empty()) {
					SetValue(space, ctx, si, ep, m_value.substr(0, m_value.size() - 1));
				}
				return true;
			case input::K_INSERT:
				if (key.modifiers & input::KM_SHIFT) {
					auto* module = g_engine ? g_engine->GetInput() : nullptr;
					const std::string pasted =
						module ? util::String::FilterChars(module->GetClipboardText()) : std::string();
					// Without an input module the pasted part is empty and SetValue sees no
					// change.
					SetValue(space, ctx, si, ep, m_value + pasted);
					return true;
				}
				break;
			case input::K_ENTER:
				Report(space, ctx, si, ep, input::EV_INPUT);
				return true;
			default:
				break;
		}
		if (key.is_printable && key.key) {
			SetValue(space, ctx, si, ep, m_value + key.key);
			return true;
		}
	}
	return Object::ProcessEventImpl(space, ctx, si, ep, event);
}

void Input::WrapEvent(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const input::Event& event, properties_t& data) {
	if (event.type == input::EV_CHANGE || event.type == input::EV_INPUT) {
		// The text the event carries comes first; m_value serves only an event that carries none.
		data.emplace("value", new osk::value::String(space, event.data.value ? *event.data.value : m_value));
		return;
	}
	Area::WrapEvent(space, ctx, si, ep, event, data);
}

}  // namespace dom
}  // namespace ui
