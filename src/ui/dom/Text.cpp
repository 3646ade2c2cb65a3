/*
 * Draws a string through a text actor and keeps the element's size equal to the size of the string
 * as drawn. A new text, transform or font changes the actor and then goes through Measure, which
 * sizes the geometry and lets ReportSize publish "width" and "height" to scripts. While the
 * geometry is detached, texts and fonts set by script are not applied. Values are checked before
 * the actor is touched, so a refused one leaves the text as it was.
 */
#include "ui/dom/Text.h"

#include <cstdint>
#include <stdexcept>

#include "engine/Engine.h"
#include "loader/font/FontLoader.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "scene/actor/Text.h"
#include "types/Color.h"
#include "ui/UI.h"
#include "ui/dom/Container.h"
#include "ui/geometry/Text.h"
#include "util/String.h"

namespace ui {
namespace dom {

namespace {

// A text may be made without a parent; its geometry then gets null.
geometry::Geometry* ParentGeometry(Container* parent) {
	return parent ? parent->GetGeometry() : nullptr;
}

// A decimal number read as a 32-bit strtoul reads it, whatever the width of
// long here: blanks and one sign may lead, a minus negates modulo 2^32,
// reading stops at the first non-digit, no digits give 0, and a magnitude
// beyond 32 bits gives the largest value.
uint32_t ReadUInt32(const std::string& text) {
	size_t i = 0;
	// The range from tab to carriage return also covers newline, vertical tab and form feed.
	while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
		i++;
	}
	bool negative = false;
	if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
		negative = text[i] == '-';
		i++;
	}
	uint64_t value = 0;
	for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++) {
		value = value * 10 + static_cast<uint64_t>(text[i] - '0');
		// Tested after every digit: the value before a step fits 32 bits, so ten times it plus 9
		// cannot overflow the 64-bit variable. The early return skips the sign, so a too large
		// negative number gives the largest value too.
		if (value > UINT32_MAX) {
			return UINT32_MAX;
		}
	}
	const auto word = static_cast<uint32_t>(value);
	// "-5" gives 0 - 5, which wraps to 4294967291; read as a signed number that is -5 again.
	return negative ? 0u - word : word;
}

}  // namespace

Text::Text(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
	Container* parent, const properties_t& properties)
	: Drawable(space, ctx, si, ep, ui, parent, properties, "text", new geometry::Text(ui, ParentGeometry(parent))) {
	m_actor = new scene::actor::Text(nullptr, "", types::Color(1.0f, 1.0f, 1.0f, 0.0f));
	if (!GetGeometry()->IsDetached()) {
		// Size 0 means no font, so no loader is needed and nothing can be thrown for a missing
		// one.
		UpdateFont(ctx, si, ep, "", 0);
	}
	GetGeometry()->AsText()->SetActor(m_actor);
	AddActor(m_actor);

	Property(
		space, ctx, si, ep, "text", osk::Value::T_STRING, nullptr, 0,
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&, osk::Value* value) {
			SetText(static_cast<osk::value::String*>(value)->Text());
		},
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) { SetText(""); });
	Property(
		space, ctx, si, ep, "transform", osk::Value::T_STRING, nullptr, 0,
		[this](gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			   osk::Value* value) {
			const auto& text = static_cast<osk::value::String*>(value)->Text();
			// The words are compared exactly, so "Uppercase" is refused and the former transform
			// stays.
			if (text == "uppercase") {
				SetTransform(TT_UPPERCASE);
			}
			else if (text == "lowercase") {
				SetTransform(TT_LOWERCASE);
			}
			else if (text == "none") {
				SetTransform(TT_NONE);
			}
			else {
				throw osk::Exception(
					"", "Unknown transform, expected: none, uppercase or lowercase, got: " + text, ctx, si, ep);
			}
		},
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
			SetTransform(TT_NONE);
		});
	Property(
		space, ctx, si, ep, "color", PT_ANY, nullptr, 0,
		[this](gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			   osk::Value* value) {
			// Shared by the two ways to fail, a wrong type and a damaged colour object. It throws,
			// so the actor's colour is not reached with a half-read value.
			const auto refuse = [&]() {
				throw osk::Exception(
					"",
					"Property 'color' is expected to be String or Color, got " + value->GetTypeString() + ": " +
						value->ToString(),
					ctx, si, ep);
			};
			types::Color color;
			if (value->type == osk::Value::T_STRING) {
				ParseColor(ctx, si, ep, static_cast<osk::value::String*>(value)->Text(), color);
			}
			else if (
				value->type == osk::Value::T_OBJECT &&
				static_cast<osk::value::Object*>(value)->GetObjectClass() == "Color") {
				try {
					color = types::Color::Unwrap(value);
				}
				catch (const std::out_of_range&) {
					// A colour object that lost a channel member.
					refuse();
				}
			}
			else {
				refuse();
			}
			m_actor->SetColor(color);
		},
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
			m_actor->SetColor(types::Color());
		});
	Property(
		space, ctx, si, ep, "font", osk::Value::T_STRING, nullptr, 0,
		[this](gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			   osk::Value* value) {
			const auto& text = static_cast<osk::value::String*>(value)->Text();
			const auto pieces = util::String::Split(text, ':');
			// Exactly one colon is expected, as in "name:12"; a text without any is refused.
			if (pieces.size() != 2) {
				throw osk::Exception(
					osk::EC_INVALID_ASSIGNMENT,
					"Property 'font' is expected to be font string ('<fontname>:<size>' ), got: " + text, ctx, si, ep);
			}
			// Taken as signed, so "-5" is negative and "21px" is 21.
			const auto size = static_cast<int32_t>(ReadUInt32(pieces[1]));
			// The range also keeps the later casts to 16 and 8 bits lossless. A number beyond 32
			// bits arrives here as -1 and is refused as well.
			if (size < 1 || size > 255) {
				throw osk::Exception(osk::EC_INVALID_ASSIGNMENT, "Invalid font size: " + text, ctx, si, ep);
			}
			// The value is checked even when detached, so a script sees the same errors, but no
			// font is loaded.
			if (!GetGeometry()->IsDetached()) {
				UpdateFont(ctx, si, ep, pieces[0], static_cast<uint16_t>(size));
			}
		},
		[this](gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			UpdateFont(ctx, si, ep, "", 0);
		});
	// Read only: the size of the string as drawn, so that a script can lay
	// out or break lines by it.
	Property(space, ctx, si, ep, "width", osk::Value::T_INT, nullptr, PF_READONLY);
	Property(space, ctx, si, ep, "height", osk::Value::T_INT, nullptr, PF_READONLY);
	ReportSize(m_actor->GetWidth(), static_cast<int64_t>(m_actor->GetHeight()));
}

void Text::SetText(const std::string& text) {
	if (GetGeometry()->IsDetached()) {
		return;
	}
	std::string shown = text;
	if (m_transform == TT_UPPERCASE) {
		util::String::ToUpperCase(shown);
	}
	else if (m_transform == TT_LOWERCASE) {
		util::String::ToLowerCase(shown);
	}
	// Compared after the transform: with uppercase on, "abc" after "ABC" changes nothing and costs
	// no new measuring.
	if (shown == m_text) {
		return;
	}
	m_text = std::move(shown);
	m_actor->SetText(m_text);
	Measure();
}

void Text::SetTransform(transform_t transform) {
	if (transform == m_transform) {
		return;
	}
	m_transform = transform;
	if (GetGeometry()->IsDetached()) {
		return;
	}
	// The stored text is the transformed one: back to none keeps its case.
	const std::string text = m_text;
	// Runs the stored text through the new transform: "Abc" becomes "ABC" under uppercase, and a
	// later lowercase makes it "abc".
	SetText(text);
}

void Text::UpdateFont(
	osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, const std::string& name,
	uint16_t size) {
	types::Font* font = nullptr;
	if (size) {
		auto* loader = g_engine ? g_engine->GetFontLoader() : nullptr;
		if (!loader) {
			throw osk::Exception(osk::EC_LOADER, "No font loader for font " + name, ctx, si, ep);
		}
		try {
			// An empty name selects the built-in font at the given size.
			font = name.empty() ? loader->GetBuiltinFont(static_cast<uint8_t>(size))
								: loader->GetFontByName(name, static_cast<uint8_t>(size));
		}
		catch (const std::runtime_error& e) {
			// A name the resolver cannot find is the script's fault: the
			// loader's text as a script error.
			throw osk::Exception(osk::EC_LOADER, e.what(), ctx, si, ep);
		}
	}
	// The members change only once the font is loaded, so a failed load keeps the former name,
	// size and font.
	m_font_name = name;
	m_font_size = size;
	m_actor->SetFont(font);
	Measure();
}

void Text::Measure() {
	// Read at once: a handler that the new width runs may remove the text,
	// and its actor with it.
	const auto width = static_cast<float>(m_actor->GetWidth());
	const auto height = static_cast<float>(m_actor->GetHeight());
	GetGeometry()->SetWidth(width);
	GetGeometry()->SetHeight(height);
	// Asked after the setters, since a handler run by them may have started the removal. From here
	// on only the local copies of the size are used.
	if (!IsGoing() && !GetGeometry()->IsDetached()) {
		ReportSize(static_cast<int64_t>(width), static_cast<int64_t>(height));
	}
}

void Text::ReportSize(const int64_t width, const int64_t height) {
	auto* ui = GetUI();
	// An unchanged size is not published again. The flag lets the first size through whatever the
	// two members hold by then.
	if (!ui || (m_is_size_reported && width == m_reported_width && height == m_reported_height)) {
		return;
	}
	// Stored before scripts hear of it, so a handler that causes another report of the same size
	// ends at the check above.
	m_is_size_reported = true;
	m_reported_width = width;
	m_reported_height = height;
	// The numbers are captured by value, as the work may run later. Passing this element along
	// ties the work to it.
	ui->WithOSK(
		[this, width, height](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
			// This is how the read-only properties change: scripts may read them, while the
			// element updates them itself.
			UpdateProperty("width", new osk::value::Int(space, width));
			UpdateProperty("height", new osk::value::Int(space, height));
		},
		this);
}

}  // namespace dom
}  // namespace ui
