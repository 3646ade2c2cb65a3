/*
 * Shows a colour or a filtered texture on a rectangle mesh. SetBackground first tries its value as
 * a colour, then as a texture name followed by filters, which run on a working copy from left to
 * right. Both ways end in SetTexture, the one place that changes the shown texture and the flag
 * telling whether the surface must delete it. Errors are thrown before that call, so a failed
 * assignment keeps the former picture.
 */
#include "ui/dom/Surface.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "engine/Engine.h"
#include "loader/texture/TextureLoader.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/value/Float.h"
#include "osk/value/String.h"
#include "scene/actor/Mesh.h"
#include "types/Color.h"
#include "types/mesh/Rectangle.h"
#include "types/texture/Filter.h"
#include "types/texture/Texture.h"
#include "ui/geometry/Rectangle.h"
#include "util/String.h"

namespace ui {
namespace dom {

namespace {

// One filter step taken from a "background" value: "crop(0,0,9,9)" gives the name "crop" and four
// parameters. It refers to the piece instead of copying it, so the piece has to outlive the
// struct.
struct filter_call_t {
	// The piece as written, for the messages.
	const std::string& piece;
	std::string name;
	std::vector<std::string> parameters;
};

// Marked as not returning, so callers can go on after a failed check without a return of their
// own.
[[noreturn]] void FailSurface(
	const std::string& reason, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	throw osk::Exception("", reason, ctx, si, ep);
}

// Pieces between commas as written: filter parameters keep their blanks, so
// "crop(1 ,0,1,1)" is refused. A comma at the very end adds no piece.
std::vector<std::string> SplitParameters(const std::string& text) {
	std::vector<std::string> pieces;
	size_t pos = 0;
	// Empty text gives no pieces, so "rotate()" has zero parameters just like "rotate". An empty
	// piece in the middle counts: "1,,2" gives three.
	while (pos < text.size()) {
		auto end = text.find(',', pos);
		if (end == std::string::npos) {
			end = text.size();
		}
		pieces.emplace_back(text, pos, end - pos);
		pos = end + 1;
	}
	return pieces;
}

filter_call_t ParseFilter(
	const std::string& piece, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	filter_call_t call{ piece, piece, {} };
	const auto open = piece.find('(');
	// Without a bracket the whole piece is the name and there are no parameters.
	if (open == std::string::npos) {
		return call;
	}
	// Searched from the end, so a bracket inside the parameters does not cut them short. The order
	// test refuses a piece such as ")x(".
	const auto close = piece.rfind(')');
	if (close == std::string::npos || close < open) {
		FailSurface("Texture filter syntax error (unclosed bracket): " + piece, ctx, si, ep);
	}
	call.name = piece.substr(0, open);
	// In "crop(0,0,9,9)" the brackets are at 4 and 12, so 7 characters from position 5 are split:
	// "0,0,9,9".
	call.parameters = SplitParameters(piece.substr(open + 1, close - open - 1));
	return call;
}

// Has to run before a filter reads its parameters by index, since the list may be shorter than the
// filter needs.
void ExpectCount(
	const filter_call_t& call, size_t count, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep) {
	if (call.parameters.size() != count) {
		FailSurface(
			"Texture filter '" + call.name + "' expects " + std::to_string(count) + " parameters, got " +
				std::to_string(call.parameters.size()) + ": " + call.piece,
			ctx, si, ep);
	}
}

// A NaN passes neither bound of a range check, so it is refused with them.
bool IsWithin(float value, float min, float max) {
	return value >= min && value <= max;
}

}  // namespace

Surface::Surface(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
	Container* parent, const properties_t& properties, const std::string& tag)
	: Area(space, ctx, si, ep, ui, parent, properties, tag) {
	// The geometry and the actor share this one mesh: the rectangle lays it out, the actor draws
	// it.
	auto* mesh = new types::mesh::Rectangle();
	auto* rectangle = GetGeometry()->AsRectangle();
	rectangle->AddMesh(mesh, false, { 1.0f, 1.0f }, { 0.0f, 0.0f });
	m_actor = new scene::actor::Mesh("UI::Surface", mesh);
	AddActor(m_actor);
	rectangle->AddActor(m_actor);

	Property(
		space, ctx, si, ep, "opacity", osk::Value::T_FLOAT, new osk::value::Float(space, 1.0f), 0,
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&, osk::Value* value) {
			// Opacity is the alpha of the actor's tint, so the pixels of a shared texture stay
			// untouched.
			m_actor->SetTintAlpha(static_cast<osk::value::Float*>(value)->value);
		},
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
			m_actor->SetTintAlpha(1.0f);
		});
	Property(
		space, ctx, si, ep, "background", osk::Value::T_STRING, nullptr, 0,
		[this](gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			   osk::Value* value) {
			SetBackground(ctx, si, ep, static_cast<osk::value::String*>(value)->Text());
		},
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) { ClearTexture(); });
}

Surface::~Surface() {
	// The mesh actor (and with it its reference to the texture) went with
	// the element's actors in Destroy, or goes with them now.
	if (m_is_texture_owned) {
		// Only a texture of the surface's own is deleted; others belong to someone else.
		delete m_texture;
	}
}

types::texture::Texture* Surface::GetOrCreateTexture() {
	if (!m_texture) {
		// The new texture is owned and shown at once, so later calls return the same one until the
		// background changes.
		SetTexture(new types::texture::Texture(0), true);
	}
	return m_texture;
}

void Surface::ClearTexture() {
	SetTexture(nullptr, false);
}

void Surface::SetTexture(types::texture::Texture* texture, bool is_owned) {
	auto* old = m_texture;
	const bool was_owned = m_is_texture_owned;
	m_texture = texture;
	m_is_texture_owned = is_owned;
	if (m_actor && !IsDestroyed()) {
		// The actor switches before the old texture is deleted, so it does not point at freed
		// memory. After Destroy the actor may be gone and is left alone.
		m_actor->SetTexture(texture);
	}
	// The same pointer can come back, as when a second colour reuses the surface's own texture;
	// deleting it then would free the one being shown.
	if (was_owned && old != texture) {
		delete old;
	}
}

void Surface::SetBackground(
	osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, const std::string& value) {
	if (value.empty()) {
		throw osk::Exception(
			osk::EC_INVALID_ASSIGNMENT, "Property 'background' expects color code or texture path", ctx, si, ep);
	}
	auto* rectangle = GetGeometry()->AsRectangle();

	types::Color color;
	if (TryParseColor(ctx, si, ep, value, color)) {
		// A colour is one pixel of a texture of its own, never a loader's.
		auto* texture = m_is_texture_owned ? m_texture : new types::texture::Texture(0);
		texture->Resize(1, 1);
		texture->SetPixel(0, 0, color);
		texture->FullUpdate();
		SetTexture(texture, true);
		// Stretching lets the single pixel cover the whole area.
		rectangle->SetStretched();
		return;
	}

	// The first piece is the texture name, the rest are filters: "name:rotate:crop(0,0,9,9)"
	// rotates and then crops.
	const auto pieces = util::String::Split(value, ':');
	const std::string name = pieces.empty() ? std::string() : pieces[0];
	auto* loader = g_engine ? g_engine->GetTextureLoader() : nullptr;
	types::texture::Texture* source = nullptr;
	if (loader) {
		try {
			source = loader->TryGetTextureByName(name, 0);
		}
		catch (const std::runtime_error&) {
			// A file that resolves but cannot be read is not there either.
			source = nullptr;
		}
	}
	// A missing loader, an unknown name and an unreadable file all end in this same error.
	if (!source) {
		throw osk::Exception(osk::EC_LOADER, "Could not load texture: " + name, ctx, si, ep);
	}

	// Everything is read and checked before the working copy is turned into
	// the texture shown, so a refused value leaves the surface as it was.
	types::texture::Filter filter(source);
	bool is_stretched = false;
	for (size_t i = 1; i < pieces.size(); i++) {
		const auto call = ParseFilter(pieces[i], ctx, si, ep);
		const auto& p = call.parameters;
		if (call.name == "stretch") {
			ExpectCount(call, 0, ctx, si, ep);
			// Only affects how the result is laid out, so its place in the chain does not matter.
			is_stretched = true;
		}
		else if (call.name == "rotate") {
			ExpectCount(call, 0, ctx, si, ep);
			filter.Rotate();
		}
		else if (call.name == "flipv") {
			ExpectCount(call, 0, ctx, si, ep);
			filter.FlipV();
		}
		else if (call.name == "fliph") {
			ExpectCount(call, 0, ctx, si, ep);
			filter.FlipH();
		}
		else if (call.name == "contrast") {
			ExpectCount(call, 1, ctx, si, ep);
			float factor = 0.0f;
			if (!util::String::ParseFloat(p[0], factor)) {
				FailSurface("Invalid contrast value (expected float, got " + p[0] + "): " + call.piece, ctx, si, ep);
			}
			// Both bounds are allowed, so 0 and 10 pass.
			if (!IsWithin(factor, 0.0f, 10.0f)) {
				FailSurface("Invalid contrast value (must be between 0.0 and 10.0):" + call.piece, ctx, si, ep);
			}
			filter.Contrast(factor);
		}
		else if (call.name == "tint") {
			ExpectCount(call, 2, ctx, si, ep);
			types::Color tint;
			ParseColor(ctx, si, ep, p[0], tint);
			float intensity = 0.0f;
			if (!util::String::ParseFloat(p[1], intensity)) {
				FailSurface("Invalid tint parameters (expected float, got " + p[1] + "): " + call.piece, ctx, si, ep);
			}
			if (!IsWithin(intensity, 0.0f, 1.0f)) {
				FailSurface("Invalid tint parameters (intensity must be between 0.0 and 1.0):" + call.piece, ctx, si, ep);
			}
			filter.Tint(tint, intensity);
		}
		else if (call.name == "crop") {
			ExpectCount(call, 4, ctx, si, ep);
			int32_t c[4];
			for (size_t k = 0; k < 4; k++) {
				if (!util::String::ParseInt(p[k], c[k])) {
					FailSurface(
						"Invalid crop parameters (expected x1,y1,x2,y2, got " + util::String::Join(p, ',') +
							"): " + call.piece,
						ctx, si, ep);
				}
			}
			const std::string suffix = "): " + call.piece;
			if (c[0] < 0) {
				FailSurface("Invalid crop parameters (x1 must be positive" + suffix, ctx, si, ep);
			}
			if (c[1] < 0) {
				FailSurface("Invalid crop parameters (y1 must be positive" + suffix, ctx, si, ep);
			}
			if (c[2] < c[0]) {
				FailSurface("Invalid crop parameters (x2 can't be less than x1" + suffix, ctx, si, ep);
			}
			if (c[3] < c[1]) {
				FailSurface("Invalid crop parameters (y2 can't be less than y1" + suffix, ctx, si, ep);
			}
			// The corners are pixel positions, so in a texture 64 wide x2 may be at most 63, and
			// x2 may equal x1. The earlier checks have shown x2 to be no less than x1 and x1 not
			// negative, so the cast cannot turn a negative number into a huge one.
			if (static_cast<uint64_t>(c[2]) >= filter.GetWidth()) {
				FailSurface(
					"Invalid crop parameters (x2 must be less than texture width (" +
						std::to_string(filter.GetWidth()) + ")" + suffix,
					ctx, si, ep);
			}
			if (static_cast<uint64_t>(c[3]) >= filter.GetHeight()) {
				FailSurface(
					"Invalid crop parameters (y2 must be less than texture height (" +
						std::to_string(filter.GetHeight()) + ")" + suffix,
					ctx, si, ep);
			}
			filter.Crop(c[0], c[1], c[2], c[3]);
		}
		else {
			FailSurface("Unknown texture filter: " + call.name, ctx, si, ep);
		}
	}

	// The pair holds the texture and whether the surface now owns it; SetTexture needs both to
	// know what to delete later.
	const auto result = filter.GetTexture();
	result.first->FullUpdate();
	SetTexture(result.first, result.second);
	if (is_stretched) {
		rectangle->SetStretched();
	}
	else {
		// Tiles take the size left after the filters: a texture cropped to 16 by 16 repeats every
		// 16 pixels.
		rectangle->SetTiled({ static_cast<size_t>(m_texture->GetWidth()), static_cast<size_t>(m_texture->GetHeight()) });
	}
}

}  // namespace dom
}  // namespace ui
