#pragma once

#include "graphics/opengl/Actor.h"
#include "scene/actor/Sprite.h"

namespace graphics {
namespace opengl {

// The GPU side of a sprite or an instanced sprite: its rectangle in two
// buffers, drawn with the orthographic program; it takes no part in picking.
class Sprite : public Actor {
	TORVIN_CLASS(Actor, "Sprite")

public:
	Sprite(OpenGL* opengl, scene::actor::Actor* actor);
	~Sprite() override;

	void LoadMesh() override;
	void LoadTexture() override;
	// Six floats are compared instead of keeping a mesh.
	bool MeshChanged() override;
	// Only a different texture counts; its pixels are not looked at.
	bool TextureChanged() override;

	// Throws "unknown actor type " for anything but a sprite or its instanced
	// form.
	scene::actor::Sprite* GetSpriteActor() const;

protected:
	void DrawImpl(shader_program::ShaderProgram* program, scene::Camera* camera) override;

private:
	uint32_t m_vertex_buffer = 0;
	uint32_t m_index_buffer = 0;
	uint32_t m_index_count = 0;
	types::Vec2<float> m_dimensions;
	scene::actor::Sprite::tex_coords_t m_tex_coords;
	types::texture::Texture* m_texture = nullptr;
};

}  // namespace opengl
}  // namespace graphics
