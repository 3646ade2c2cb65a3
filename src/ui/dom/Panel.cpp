#include "ui/dom/Panel.h"

#include <algorithm>
#include <cmath>

#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/value/String.h"
#include "scene/actor/Cache.h"
#include "types/texture/Texture.h"
#include "ui/dom/Surface.h"
#include "util/String.h"

namespace ui {
namespace dom {

Panel::Panel(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
	Container* parent, const properties_t& properties, const std::string& tag, bool has_factories)
	: Container(space, ctx, si, ep, ui, parent, properties, tag, has_factories) {
	m_background = new Surface(space, ctx, si, ep, ui, this, {}, "surface");
	Embed(m_background, true);
	m_border = new Surface(space, ctx, si, ep, ui, this, {}, "surface");
	Embed(m_border, true);
	ForwardProperty(space, ctx, si, ep, "background", m_background);
	Property(
		space, ctx, si, ep, "border", osk::Value::T_STRING, nullptr, 0,
		[this](gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			   osk::Value* value) {
			const auto& text = static_cast<osk::value::String*>(value)->Text();
			const auto comma = text.rfind(',');
			const auto bracket = text.find(')');
			types::Color color;
			int32_t corner = 0;
			// A comma inside rgb(...) belongs to the colour.
			if (comma != std::string::npos && (bracket == std::string::npos || comma > bracket)) {
				ParseColor(ctx, si, ep, text.substr(0, comma), color);
				if (!util::String::ParseInt(text.substr(comma + 1), corner) || corner < 0) {
					throw osk::Exception(
						osk::EC_INVALID_ASSIGNMENT, "Border corners must be numeric and not negative", ctx, si, ep);
				}
			}
			else {
				ParseColor(ctx, si, ep, text, color);
			}
			if (color == m_border_color && corner == m_corner_size) {
				return;
			}
			m_border_color = color;
			m_corner_size = corner;
			UpdateBorder(true);
		},
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
			m_corner_size = 0;
			m_border_color = types::Color();
			m_border->ClearTexture();
		});
	UpdateBorder(false);
	AddGeometryHandler(geometry::Geometry::GH_ON_AREA_UPDATE, [this]() { UpdateBorder(false); });
}

void Panel::UpdateBorder(bool force) {
	m_background->GetGeometry()->SetPadding(static_cast<float>(m_corner_size / 2));
	auto* texture = m_border->GetOrCreateTexture();
	// A window-sized frame of a few lines: the GL's copy is enough, and the
	// frame is drawn whole again whenever it changes.
	texture->GivePixelsWithUpload();
	const auto& area = GetGeometry()->GetArea();
	const auto w = static_cast<int64_t>(std::round(area.width));
	const auto h = static_cast<int64_t>(std::round(area.height));
	const bool is_resized = texture->Resize(std::max<int64_t>(w, 0), std::max<int64_t>(h, 0));
	if (!is_resized && !force) {
		return;
	}
	// A resized texture comes zeroed; clearing it again would touch every
	// page of a window-sized frame for the few lines drawn into it.
	if (!is_resized) {
		texture->Clear();
	}
	// A texture without pixels has nothing to draw into: the side lines of a
	// zero-width frame would land outside it.
	if (m_border_color != types::Color() && w > 0 && h > 0) {
		const auto& color = m_border_color;
		const auto c = static_cast<int64_t>(std::max(
			0.0, std::ceil(std::min(static_cast<double>(std::min(w, h)) * 0.5 - 1.0, static_cast<double>(m_corner_size)))));
		if (c < w - c) {
			for (int64_t x = c; x < w - c; x++) {
				texture->SetPixel(x, 0, color);
				texture->SetPixel(x, h - 1, color);
			}
		}
		if (c < h - c) {
			for (int64_t y = c; y < h - c; y++) {
				texture->SetPixel(0, y, color);
				texture->SetPixel(w - 1, y, color);
			}
		}
		for (int64_t i = 0; i < c; i++) {
			const int64_t d = c - i;
			texture->SetPixel(i, d, color);
			texture->SetPixel(d, i, color);
			texture->SetPixel(w - 1 - i, d, color);
			texture->SetPixel(w - 1 - d, i, color);
			texture->SetPixel(w - 1 - i, h - 1 - d, color);
			texture->SetPixel(w - 1 - d, h - 1 - i, color);
			texture->SetPixel(i, h - 1 - d, color);
			texture->SetPixel(d, h - 1 - i, color);
		}
	}
	texture->FullUpdate();
	GetCache()->Update();
}

}  // namespace dom
}  // namespace ui
