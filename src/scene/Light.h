#pragma once

#include "scene/Entity.h"
#include "types/Color.h"

namespace scene {

// A coloured light of a scene. The shaders take its position as the direction
// towards the light; the colour's alpha splits it into an ambient part
// (1 - alpha) and a diffuse part (alpha).
class Light : public Entity {
	TORVIN_CLASS(Entity, "Light")

public:
	Light() = default;

	void SetColor(const types::Color& color) { m_color.Set(color); }
	const types::Color& GetColor() const { return m_color; }

private:
	types::Color m_color = { 1.0f, 1.0f, 1.0f, 0.5f };
};

}  // namespace scene
