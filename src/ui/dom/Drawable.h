#pragma once

#include <vector>

#include "ui/dom/Object.h"
#include "ui/geometry/Geometry.h"

namespace ui {
namespace dom {

// An element with a layout node and the properties that place it ("left",
// "top", "right", "bottom", "zindex", "align") and the state "active".
class Drawable : public Object {
	TORVIN_CLASS(Object, "Drawable")

public:
	// Owns the node from now on.
	Drawable(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
		Container* parent, const properties_t& properties, const std::string& tag, geometry::Geometry* geometry);
	~Drawable() override;

	geometry::Geometry* GetGeometry() const override { return m_geometry; }
	void Show() override;
	void Hide() override;

	// Removed from the node when the element goes.
	geometry::Geometry::handler_id_t AddGeometryHandler(
		geometry::Geometry::handler_type_t type, const std::function<void()>& handler);

	bool IsMouseInside() const { return m_is_mouse_inside; }
	void SetMouseInside(bool is_inside) { m_is_mouse_inside = is_inside; }

	// The alignment bits of a blank-separated list of words; an unknown word
	// is a script error.
	static geometry::Geometry::align_t ParseAlign(
		const std::string& text, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);

protected:
	// Edges 0 to 3: left, top, right, bottom; 4 width, 5 height.
	f_on_set_t PlacementSetter(int edge);
	// The parent follows a moved element with its hovered child.
	void UpdateParentHover(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);

private:
	geometry::Geometry* const m_geometry;
	std::vector<geometry::Geometry::handler_id_t> m_geometry_handlers;
	bool m_is_active = false;
	bool m_is_mouse_inside = false;
};

}  // namespace dom
}  // namespace ui
