#pragma once

#include <cstdint>
#include <string>

#include "graphics/opengl/Actor.h"

namespace types {
class Font;
}

namespace scene {
namespace actor {
class Text;
}
}  // namespace scene

namespace graphics {
namespace opengl {

class FontTexture;

// The GPU side of a text actor: one textured quad per character, laid out on
// one line around the origin in normalised device units and moved by the
// shader (uPosition). The text actor refreshes it through Update; the GPU
// scene's per-frame checks leave it alone.
class Text : public Actor {
	TORVIN_CLASS(Actor, "Text")

public:
	// Four vertices of twelve floats per glyph, drawn as a triangle strip.
	static constexpr size_t VERTICES_PER_QUAD = 4;
	static constexpr size_t FLOATS_PER_VERTEX = 12;

	Text(OpenGL* opengl, scene::actor::Text* actor, types::Font* font);
	~Text() override;

	// Lays the text out again only when the font, the text or the viewport
	// size changed; a new position is only recorded. A null font lays out
	// nothing and keeps the previous quads.
	void Update(types::Font* font, const std::string& text, float x, float y);

	uint64_t GetQuadCount() const { return m_quad_count; }
	uint32_t GetVertexBuffer() const { return m_vertex_buffer; }
	const FontTexture* GetFontTexture() const { return m_font_texture; }

protected:
	// Draws only with the orthographic program: texts take no part in
	// picking.
	void DrawImpl(shader_program::ShaderProgram* program, scene::Camera* camera) override;

private:
	float m_x = 0.0f;
	float m_y = 0.0f;
	uint32_t m_vertex_buffer = 0;
	uint64_t m_quad_count = 0;
	types::Font* m_font = nullptr;
	std::string m_text;
	uint64_t m_viewport_width = 0;
	uint64_t m_viewport_height = 0;
	FontTexture* m_font_texture = nullptr;

	void Layout(types::Font* font, bool font_changed);
};

}  // namespace opengl
}  // namespace graphics
