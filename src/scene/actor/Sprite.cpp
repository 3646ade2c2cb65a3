/*
 * Keeps a sprite's size, texture rectangle and render offset. The quad is built from the first two
 * alone; the offset is applied to positions instead.
 */
#include "scene/actor/Sprite.h"

#include "types/mesh/Render.h"

namespace scene {
namespace actor {

Sprite::Sprite(const std::string& name, const types::Vec2<float>& dimensions, types::texture::Texture* texture,
	const tex_coords_t& tex_coords, const types::Vec2<float>& render_offset)
	: Actor(TYPE_SPRITE, name)
	, m_dimensions(dimensions)
	, m_texture(texture)
	, m_tex_coords(tex_coords)
	, m_render_offset(render_offset) {}

types::mesh::Render* Sprite::GenerateMesh() const {
	auto* mesh = types::mesh::Render::CreateQuad(m_dimensions.x, m_dimensions.y, m_tex_coords.first, m_tex_coords.second);
	mesh->UpdateAllNormals();
	return mesh;
}

types::Vec3 Sprite::ApplyRenderOffset(const types::Vec3& position) const {
	// With an offset of (2, -3), the position (10, 10, 5) becomes (12, 7, 5).
	return { position.x + m_render_offset.x, position.y + m_render_offset.y, position.z };
}

}  // namespace actor
}  // namespace scene
