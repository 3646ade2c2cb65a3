/*
 * Shows the map picture with a frame around the visible part, and turns mouse input on it into
 * camera positions. The last picture and the last frame are kept here, so Redraw can fill an
 * element that is registered or resized after they arrived. Picture and frame are separate actors
 * with their own textures, so moving the frame leaves the picture untouched. Both the frame and
 * the mouse positions are shifted by half the width, and the two shifts have to stay in step.
 */
#include "game/frontend/widget/Minimap.h"

#include <algorithm>
#include <cmath>

#include "game/frontend/Game.h"
#include "input/Event.h"
#include "types/Color.h"
#include "types/texture/Texture.h"
#include "ui/dom/Widget.h"
#include "ui/geometry/Geometry.h"

namespace game {
namespace frontend {
namespace widget {

namespace {

constexpr uint64_t kPictureId = 0;
constexpr uint64_t kFrameId = 1;

}  // namespace

Minimap::Minimap(Game* game, ui::UI* ui)
	: Widget(game, ui, kType, "minimap", {}) {}

Minimap::~Minimap() {
	delete m_texture;
}

void Minimap::Register(ui::dom::Widget* element) {
	AddMeshActor(element, kPictureId, nullptr, nullptr, false, { 1.0f, 1.0f }, { 0.0f, 0.0f });
	AddMeshActor(element, kFrameId, nullptr, nullptr, false, { 1.0f, 1.0f }, { 0.0f, 0.0f });
	element->SetEventHandler(input::EV_MOUSE_DOWN, [this, element](const input::Event& event) {
		if (event.data.mouse.button != input::MB_LEFT) {
			return false;
		}
		m_is_dragging = true;
		m_game->SetCameraFromMinimap(GetMinimapPosition(element, event));
		return true;
	});
	// Move and release are handled globally, so a drag begun on the element continues and ends
	// even when the pointer has left it.
	element->SetGlobalEventHandler(input::EV_MOUSE_MOVE, [this, element](const input::Event& event) {
		if (!m_is_dragging) {
			return false;
		}
		m_game->SetCameraFromMinimap(GetMinimapPosition(element, event));
		return true;
	});
	element->SetGlobalEventHandler(input::EV_MOUSE_UP, [this](const input::Event& event) {
		if (event.data.mouse.button != input::MB_LEFT || !m_is_dragging) {
			return false;
		}
		m_is_dragging = false;
		return true;
	});
	element->SetEventHandler(input::EV_MOUSE_SCROLL, [this, element](const input::Event& event) {
		// The camera goes to the pointed place first, so zooming at the viewport's centre closes
		// in on that place.
		m_game->SetCameraFromMinimap(GetMinimapPosition(element, event));
		m_game->ZoomAtViewportCentre(static_cast<float>(event.data.mouse.scroll_y));
		return true;
	});
	// An element usually gets its size after its type: a new size empties
	// its textures, which then show the picture and frame again.
	element->SetResizedHandler([this, element]() {
		Redraw(element);
	});
	Redraw(element);
}

void Minimap::Redraw(ui::dom::Widget* element) const {
	// Before the first picture there is nothing to copy, and the frame is not drawn either.
	if (m_texture) {
		Copy(element, m_texture);
		DrawFrame(element, m_selection_position, m_selection_size);
	}
}

void Minimap::Update(ui::dom::Widget*, const void* data) {
	const auto* picture = static_cast<const types::texture::Texture*>(data);
	const uint64_t w = picture ? picture->GetWidth() : 0;
	const uint64_t h = picture ? picture->GetHeight() : 0;
	if (!w || !h) {
		// Nothing to show: the last picture stays.
		return;
	}
	if (!m_texture) {
		m_texture = new types::texture::Texture();
	}
	m_texture->Resize(w, h);
	// The copy keeps the orientation it arrived in; Copy mirrors it on the way to an element, so
	// Redraw and Update give the same result. The bounds are inclusive, and the check above keeps
	// w - 1 and h - 1 from wrapping at zero.
	m_texture->AddFrom(picture, types::texture::AM_DEFAULT, 0, 0, w - 1, h - 1);
	ForEachWidget([picture](ui::dom::Widget* element) {
		Copy(element, picture);
	});
}

void Minimap::SetMinimapSelection(const types::Vec2<float>& position, const types::Vec2<float>& size) {
	m_selection_position = position;
	m_selection_size = size;
	ForEachWidget([position, size](ui::dom::Widget* element) {
		DrawFrame(element, position, size);
	});
}

// Width and height are maximised separately: elements of 200 by 100 and 150 by 120 give 200 by
// 120. Without elements the result is zero.
types::Vec2<float> Minimap::FindLargestArea() const {
	types::Vec2<float> largest = { 0.0f, 0.0f };
	ForEachWidget([&largest](ui::dom::Widget* element) {
		const auto& area = element->GetGeometry()->GetArea();
		largest.x = std::max(largest.x, area.width);
		largest.y = std::max(largest.y, area.height);
	});
	return largest;
}

// Returns fractions of the element's area, with x counted from its middle. At a width of 200, a
// click at 150 gives 50 / 200 = 0.25; one at 50 gives -50, becomes 146 and gives 0.73.
types::Vec2<float> Minimap::GetMinimapPosition(const ui::dom::Widget* element, const input::Event& event) {
	const auto& area = element->GetGeometry()->GetArea();
	const float w = area.width;
	const float h = area.height;
	float x = static_cast<float>(event.data.mouse.x) - area.left;
	const float y = static_cast<float>(event.data.mouse.y) - area.top;
	if (x < 0.0f) {
		x = 0.0f;
	}
	if (x >= w) {
		x = w - 1.0f;
	}
	x -= 0.5f * w;
	if (x < 0.0f) {
		// Four pixels short of a full turn, as the picture's seam is drawn.
		x += w - 4.0f;
	}
	return { x / w, y / h };
}

void Minimap::Copy(ui::dom::Widget* element, const types::texture::Texture* source) {
	auto* texture = element->GetTexture(kPictureId);
	const uint64_t w = source->GetWidth();
	const uint64_t h = source->GetHeight();
	if (texture->GetWidth() != w || texture->GetHeight() != h) {
		// Only elements of the captured size show the picture.
		return;
	}
	// The renderer's picture arrives upside down.
	texture->AddFrom(source, types::texture::AM_MIRROR_Y, 0, 0, w - 1, h - 1);
	texture->FullUpdate();
}

// Takes the frame's centre and size as fractions of the element. At 200 by 100, position (0.25,
// 0.5) and size (0.1, 0.2) make a 20 by 20 frame from (40, 40). The shift by +100 puts its centre
// at x 150, the place where a click yields 0.25.
void Minimap::DrawFrame(ui::dom::Widget* element, const types::Vec2<float>& position, const types::Vec2<float>& size) {
	// Converting a NaN or an infinity to an integer is undefined, so such values leave the
	// previous frame standing.
	if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(size.x) ||
		!std::isfinite(size.y)) {
		return;
	}
	const auto& area = element->GetGeometry()->GetArea();
	const auto W = static_cast<int64_t>(area.width);
	const auto H = static_cast<int64_t>(area.height);
	const auto sw = static_cast<int64_t>(size.x * W);
	const auto sh = static_cast<int64_t>(size.y * H);
	if (sw <= 0 || sh <= 0) {
		return;
	}
	const auto x0 = static_cast<int64_t>(W * position.x - static_cast<float>(sw / 2));
	const auto y0 = static_cast<int64_t>(H * position.y - static_cast<float>(sh / 2));
	const int64_t x1 = x0 + sw;
	const int64_t y1 = y0 + sh;
	auto* texture = element->GetTexture(kFrameId);
	texture->Resize(static_cast<uint64_t>(W), static_cast<uint64_t>(H));
	// Wipes the previous frame, which would otherwise remain beside the new one.
	texture->Clear();
	const types::Color color(1.0f, 1.0f, 1.0f, 0.6f);
	// Once shifted by half the picture and once more a picture to the
	// right, so a frame across the seam shows on both sides.
	const int64_t shift = -(W / 2);
	// Clearing the lowest bit keeps the two passes symmetric for odd widths: 201 gives offsets of
	// -100 and +100. Pixels that fall outside the texture are dropped by SetPixelIfInside, so
	// neither pass needs clipping.
	for (const int64_t dx : { shift, shift + (W & ~int64_t(1)) }) {
		for (int64_t y = y0; y < y1; y++) {
			texture->SetPixelIfInside(x0 + dx, y, color);
			texture->SetPixelIfInside(x1 + dx, y, color);
		}
		for (int64_t x = x0; x < x1; x++) {
			texture->SetPixelIfInside(x + dx, y0, color);
			texture->SetPixelIfInside(x + dx, y1, color);
		}
	}
	texture->FullUpdate();
}

}  // namespace widget
}  // namespace frontend
}  // namespace game
