/*
 * Turns a string into textured quads in a single vertex buffer and draws them in the text's
 * colour. Update compares its arguments and the viewport size with the values kept from the last
 * call and has Layout rebuild the quads where needed. Layout scales the font's pixel measures to
 * device units, in which the viewport is 2 wide and 2 high. The position stays out of the
 * vertices: DrawImpl hands m_x and m_y to the shader.
 */
#include "graphics/opengl/Text.h"

#include <GL/glew.h>

#include <vector>

#include "graphics/opengl/FontTexture.h"
#include "graphics/opengl/OpenGL.h"
#include "graphics/opengl/shader_program/Orthographic.h"
#include "scene/actor/Text.h"
#include "types/Font.h"

namespace graphics {
namespace opengl {

namespace {

constexpr unsigned char FIRST_DRAWN = 32;
constexpr unsigned char LAST_DRAWN = 127;

// Control characters, newlines included, and bytes past 127 are drawn as
// spaces.
size_t GlyphOf(const char c) {
	// The result indexes the font's glyphs, so it must stay within 32 to 127. The cast comes first
	// because char may be signed: -61 becomes 195 and falls back to 32.
	const auto code = static_cast<unsigned char>(c);
	return (code >= FIRST_DRAWN && code <= LAST_DRAWN) ? code : FIRST_DRAWN;
}

void PutVertex(float*& out, const float x, const float y, const float s, const float t) {
	// The order must match the attributes of Orthographic: coordinate (3 floats), texture
	// coordinate (2), tint (4), normal (3), 48 bytes in all. The white tint leaves the colour to
	// uTintColor.
	const float vertex[Text::FLOATS_PER_VERTEX] = { x, y, 0.0f, s, t, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f };
	for (const float value : vertex) {
		*out++ = value;
	}
}

}  // namespace

Text::Text(OpenGL* opengl, scene::actor::Text* actor, types::Font* font)
	: Actor(AT_TEXT, opengl, actor) {
	// The buffer has to exist before Update, whose layout uploads into it.
	glGenBuffers(1, &m_vertex_buffer);
	const auto& position = actor->GetPosition();
	Update(font, actor->GetText(), position.x, position.y);
}

Text::~Text() {
	glDeleteBuffers(1, &m_vertex_buffer);
	delete m_font_texture;
}

void Text::Update(types::Font* font, const std::string& text, const float x, const float y) {
	const uint64_t width = m_opengl->GetViewportWidth();
	const uint64_t height = m_opengl->GetViewportHeight();
	bool needed = false;
	// A null font is remembered too, so when the same font comes back it counts as a change, and
	// text stored in the meantime gets laid out.
	const bool font_changed = font != m_font;
	if (font_changed) {
		m_font = font;
		needed = true;
	}
	if (text != m_text) {
		m_text = text;
		needed = true;
	}
	if (width != m_viewport_width || height != m_viewport_height) {
		m_viewport_width = width;
		m_viewport_height = height;
		needed = true;
	}
	if (needed && font) {
		Layout(font, font_changed);
	}
	// Written so that a NaN counts as a change.
	if (!(x == m_x && y == m_y)) {
		m_x = x;
		m_y = y;
	}
}

void Text::Layout(types::Font* font, const bool font_changed) {
	if (!m_font_texture || font_changed) {
		delete m_font_texture;
		// Cleared first, so that a throw while the new font texture is made does not leave a
		// dangling pointer for the destructor to delete again.
		m_font_texture = nullptr;
		m_font_texture = new FontTexture(m_opengl, font);
	}

	// Nothing can be placed without an atlas to take the glyphs from (its
	// size is divided by) or without a viewport to scale to. The line runs
	// right from its origin: a glyph that starts past two viewport widths of
	// it cannot show in the window, so a long line costs what fits there,
	// and no more glyphs than those widths have pixels.
	const auto sx = static_cast<float>(2.0 / static_cast<double>(m_viewport_width ? m_viewport_width : 1));
	// In a viewport 800 pixels wide, an advance of 10 pixels becomes 10 * 2 / 800 = 0.025 units.
	// The 1 used for a zero size just avoids a division by zero, as no glyph is placed then.
	const auto sy = static_cast<float>(2.0 / static_cast<double>(m_viewport_height ? m_viewport_height : 1));
	size_t length = 0;
	if (m_font_texture->HasAtlas() && m_viewport_width && m_viewport_height) {
		// Two viewport widths of 2 units each. At 0.025 units per glyph the pen passes 4.0 after
		// about 160 glyphs; the cap of 2 * 800 = 1600 ends the line when glyphs advance by little
		// or nothing.
		constexpr float REACH = 4.0f;
		const size_t max_glyphs = 2 * m_viewport_width;
		float pen = 0.0f;
		while (length < m_text.size() && m_text[length] != '\0' && length < max_glyphs && pen <= REACH) {
			pen += static_cast<float>(font->m_glyphs[GlyphOf(m_text[length])].ax) * sx;
			length++;
		}
	}

	// Each counted character takes 4 * 12 = 48 floats, even a space, which is exactly what the
	// four PutVertex calls below write.
	std::vector<float> vertices(length * VERTICES_PER_QUAD * FLOATS_PER_VERTEX);
	if (length) {
		const float aw = font->m_dimensions.x;
		const float ah = font->m_dimensions.y;
		float pen_x = 0.0f;
		float pen_y = 0.0f;
		float* out = vertices.data();
		for (size_t i = 0; i < length; i++) {
			const size_t g = GlyphOf(m_text[i]);
			const auto& glyph = font->m_glyphs[g];
			const float os = m_font_texture->GetSOffset(g);
			const float ot = m_font_texture->GetTOffset(g);
			const float x0 = pen_x + static_cast<float>(glyph.left) * sx;
			const float x1 = x0 + static_cast<float>(glyph.width) * sx;
			// y grows upwards, so the quad starts top pixels above the pen and its rows are
			// subtracted, while t grows from the upper edge to the lower one.
			const float y0 = pen_y + static_cast<float>(glyph.top) * sy;
			const float y1 = y0 - static_cast<float>(glyph.rows) * sy;
			const float s0 = os;
			const float s1 = os + static_cast<float>(glyph.width) / aw;
			const float t0 = ot;
			const float t1 = ot + static_cast<float>(glyph.rows) / ah;
			// Upper left, upper right, lower left, lower right: the strip's two triangles, 0-1-2
			// and 1-2-3, then cover the quad.
			PutVertex(out, x0, y0, s0, t0);
			PutVertex(out, x1, y0, s1, t0);
			PutVertex(out, x0, y1, s0, t1);
			PutVertex(out, x1, y1, s1, t1);
			pen_x += static_cast<float>(glyph.ax) * sx;
			pen_y += static_cast<float>(glyph.ay) * sy;
		}
	}

	m_opengl->WithBindBuffer(GL_ARRAY_BUFFER, m_vertex_buffer, [&]() {
		// With no glyphs the buffer keeps its old contents, but the zero count makes DrawImpl
		// return before using them.
		m_quad_count = length;
		if (length) {
			glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
				GL_STATIC_DRAW);
		}
	});
}

void Text::DrawImpl(shader_program::ShaderProgram* program, scene::Camera*) {
	if (!m_quad_count || !m_font_texture || !m_actor ||
		program->GetType() != shader_program::ShaderProgram::PT_ORTHOGRAPHIC) {
		return;
	}
	const auto* text = static_cast<scene::actor::Text*>(m_actor);
	m_opengl->WithBindBuffer(GL_ARRAY_BUFFER, m_vertex_buffer, [&]() {
		glActiveTexture(GL_TEXTURE0);
		m_opengl->WithBindTexture(m_font_texture->GetTexture(), [&]() {
			m_opengl->WithShaderProgram(program, [&]() {
				const auto& uniforms = static_cast<shader_program::Orthographic*>(program)->uniforms;
				// Tint is forced on because the text's colour reaches the shader through
				// uTintColor alone.
				const auto flags = text->GetRenderFlags() | scene::actor::Actor::RF_USE_TINT;
				glUniform1ui(uniforms.uFlags, flags);
				if (flags & scene::actor::Actor::RF_USE_AREA_LIMITS) {
					const auto& limits = text->GetAreaLimits();
					glUniform3f(uniforms.uAreaLimitsMin, limits.min.x, limits.min.y, limits.min.z);
					glUniform3f(uniforms.uAreaLimitsMax, limits.max.x, limits.max.y, limits.max.z);
				}
				if (flags & scene::actor::Actor::RF_USE_POSITION) {
					glUniform2f(uniforms.uPosition, m_x, m_y);
				}
				glUniform1i(uniforms.uTexture, 0);
				const auto& color = text->GetColor().GetValue();
				glUniform4f(uniforms.uTintColor, color.r, color.g, color.b, color.a);
				// Each quad is a strip of its own; one strip over all vertices would add triangles
				// joining neighbouring quads.
				for (uint64_t i = 0; i < m_quad_count; i++) {
					glDrawArrays(GL_TRIANGLE_STRIP, static_cast<GLint>(i * VERTICES_PER_QUAD),
						static_cast<GLsizei>(VERTICES_PER_QUAD));
				}
			});
		});
	});
}

}  // namespace opengl
}  // namespace graphics
