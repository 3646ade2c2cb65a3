#pragma once

#include "scene/actor/Actor.h"
#include "types/Vec2.h"

namespace types {
namespace texture {
class Texture;
}
namespace mesh {
class Render;
}
}  // namespace types

namespace scene {
namespace actor {

// A textured rectangle, mostly drawn many times through an Instanced actor.
class Sprite : public Actor {
	TORVIN_CLASS(Actor, "Sprite")

public:
	// The corners of the texture rectangle, as the quad builder takes them.
	struct tex_coords_t {
		types::Vec2<float> first;
		types::Vec2<float> second;
	};

	// The texture is not owned.
	Sprite(const std::string& name, const types::Vec2<float>& dimensions, types::texture::Texture* texture,
		const tex_coords_t& tex_coords, const types::Vec2<float>& render_offset);

	const types::Vec2<float>& GetDimensions() const { return m_dimensions; }
	types::texture::Texture* GetTexture() const { return m_texture; }
	const tex_coords_t& GetTexCoords() const { return m_tex_coords; }
	const types::Vec2<float>& GetRenderOffset() const { return m_render_offset; }

	// A quad of the sprite's size and texture rectangle, with its normals.
	// The caller owns it.
	types::mesh::Render* GenerateMesh() const;

	// Adds the render offset to x and y.
	types::Vec3 ApplyRenderOffset(const types::Vec3& position) const override;

private:
	types::Vec2<float> m_dimensions;
	types::texture::Texture* m_texture;
	tex_coords_t m_tex_coords;
	types::Vec2<float> m_render_offset;
};

}  // namespace actor
}  // namespace scene
