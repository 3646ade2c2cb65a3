#include "graphics/opengl/FontTexture.h"

#include <GL/glew.h>

#include <cmath>
#include <vector>

#include "graphics/opengl/OpenGL.h"

namespace graphics {
namespace opengl {

namespace {

constexpr size_t FIRST_GLYPH = 32;

// The atlas side in pixels, or 0 when the value cannot be one: the cast of a
// float that does not fit an int would be undefined, and a side beyond the
// context's limit would only leave a GL error for the frame check.
GLsizei AtlasSide(const float value, const GLint max_size) {
	if (!std::isfinite(value) || value < 1.0f || value >= static_cast<float>(max_size) + 1.0f) {
		return 0;
	}
	return static_cast<GLsizei>(value);
}

}  // namespace

FontTexture::FontTexture(OpenGL* opengl, types::Font* font) {
	SetLocalName(font->m_name);
	const float aw = font->m_dimensions.x;
	const float ah = font->m_dimensions.y;
	GLint max_size = 0;
	glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
	const GLsizei width = AtlasSide(aw, max_size);
	const GLsizei height = AtlasSide(ah, max_size);
	m_has_atlas = width > 0 && height > 0;

	glActiveTexture(GL_TEXTURE0);
	glGenTextures(1, &m_texture);
	opengl->WithBindTexture(m_texture, [&]() {
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
		glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
		if (!m_has_atlas) {
			// Offsets stay 0: there is no width to divide by.
			return;
		}
		glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
		glGenerateMipmap(GL_TEXTURE_2D);

		// One buffer, grown to the largest glyph, serves every copy.
		std::vector<unsigned char> rgba;
		float pen_x = 0.0f;
		for (size_t g = FIRST_GLYPH; g < types::Font::kGlyphCount; g++) {
			const auto& glyph = font->m_glyphs[g];
			const uint32_t w = glyph.width;
			const uint32_t r = glyph.rows;
			// A glyph that would reach past the atlas (a font whose size
			// does not match its glyphs) or has no bitmap keeps its place but
			// is not copied.
			const bool fits = static_cast<double>(pen_x) + w <= width && r <= static_cast<uint32_t>(height);
			if (w && r && glyph.bitmap && fits) {
				const auto x = static_cast<GLint>(pen_x);
				const size_t pixels = static_cast<size_t>(w) * r;
				if (rgba.size() < pixels * 4) {
					rgba.resize(pixels * 4);
				}
				for (size_t i = 0; i < pixels; i++) {
					rgba[i * 4] = 255;
					rgba[i * 4 + 1] = 255;
					rgba[i * 4 + 2] = 255;
					rgba[i * 4 + 3] = glyph.bitmap[i];
				}
				glTexSubImage2D(GL_TEXTURE_2D, 0, x, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(r), GL_RGBA,
					GL_UNSIGNED_BYTE, rgba.data());
			}
			m_s_offsets[g] = pen_x / aw;
			m_t_offsets[g] = 0.0f / ah;
			pen_x += static_cast<float>(w);
		}
	});
}

FontTexture::~FontTexture() {
	glDeleteTextures(1, &m_texture);
}

}  // namespace opengl
}  // namespace graphics
