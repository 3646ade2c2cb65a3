#pragma once

#include <cstdint>

#include "types/Color.h"
#include "ui/dom/Container.h"

namespace ui {
namespace dom {

class Surface;

// A container with a background surface ("background", forwarded) and, on
// request, a one-pixel frame with diagonally cut corners ("border" =
// colour[,corner]) drawn into the texture of a second surface.
class Panel : public Container {
	TORVIN_CLASS(Container, "Panel")

public:
	Panel(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
		Container* parent, const properties_t& properties, const std::string& tag = "panel",
		bool has_factories = true);

	// Insets the background by half the corner size and redraws the frame
	// when the panel's whole-pixel size changed, or always when forced.
	void UpdateBorder(bool force);

	Surface* GetBackgroundSurface() const { return m_background; }
	Surface* GetBorderSurface() const { return m_border; }

private:
	Surface* m_background;
	Surface* m_border;
	int32_t m_corner_size = 0;
	types::Color m_border_color;
};

}  // namespace dom
}  // namespace ui
