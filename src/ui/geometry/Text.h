#pragma once

#include "ui/geometry/Geometry.h"

namespace scene {
namespace actor {
class Text;
}
}  // namespace scene

namespace ui {
namespace geometry {

// Places the one text actor of a text element, anchored at the bottom-left
// corner of the area (where the text's baseline row ends).
class Text : public Geometry {
	TORVIN_CLASS(Geometry, "Text")

public:
	Text(const UI* ui, Geometry* parent);

	// Not owned; placed at once unless null.
	void SetActor(scene::actor::Text* actor);
	scene::actor::Text* GetActor() const { return m_actor; }

protected:
	void UpdateImpl() override;

private:
	scene::actor::Text* m_actor = nullptr;
};

}  // namespace geometry
}  // namespace ui
