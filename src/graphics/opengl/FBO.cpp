/*
 * Renders into an off-screen colour and depth pair, then hands the colour picture on in one of two
 * ways: read back into a main-memory texture, or copied directly into a GL texture. Drawing
 * belongs between the begin and end of a write, which Write pairs up around a callback. Both ways
 * of copying bind the frame buffer for reading by themselves, so they can follow once the write
 * has ended. The size set by the last resize is what a capture of the whole picture uses.
 */
#include "graphics/opengl/FBO.h"

#include <GL/glew.h>

#include "graphics/opengl/OpenGL.h"
#include "types/texture/Texture.h"

namespace graphics {
namespace opengl {

FBO::FBO(OpenGL* opengl, const uint64_t width, const uint64_t height)
	: m_opengl(opengl) {
	glGenFramebuffers(1, &m_fbo);
	m_opengl->WithBindFramebuffer(GL_FRAMEBUFFER, m_fbo, [this]() {
		glGenTextures(1, &m_color_texture);
		glGenTextures(1, &m_depth_texture);
	});
	Resize(width, height);
}

FBO::~FBO() {
	m_opengl->WithBindFramebuffer(GL_FRAMEBUFFER, m_fbo, [this]() {
		glDeleteTextures(1, &m_color_texture);
		glDeleteTextures(1, &m_depth_texture);
	});
	glDeleteFramebuffers(1, &m_fbo);
}

void FBO::Resize(const uint64_t width, const uint64_t height) {
	// The stored size starts at 0 by 0, so constructing with that size returns here with no
	// storage allocated or attached.
	if (width == m_width && height == m_height) {
		return;
	}
	m_width = width;
	m_height = height;
	const GLsizei w = static_cast<GLsizei>(width);
	const GLsizei h = static_cast<GLsizei>(height);
	m_opengl->WithBindFramebuffer(GL_FRAMEBUFFER, m_fbo, [this, w, h]() {
		m_opengl->WithBindTexture(m_color_texture, [w, h]() {
			glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
			// Only level 0 exists, and GL's default minifying filter expects mipmaps; without this
			// the texture would be incomplete when sampled.
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
		});
		glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_color_texture, 0);
		m_opengl->WithBindTexture(m_depth_texture, [w, h]() {
			glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, w, h, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
		});
		glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, m_depth_texture, 0);
	});
}

void FBO::WriteBegin() {
	m_opengl->BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_fbo);
	glDrawBuffer(GL_COLOR_ATTACHMENT0);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	// Alpha takes a source factor of one: a pixel of alpha 0.5 over alpha 0 stores 0.5, where
	// weighing it by itself would store 0.25.
	glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void FBO::WriteEnd() {
	// Sets a fixed blend function, not the one in force before WriteBegin.
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	// The draw buffer setting belongs to the bound frame buffer, so it has to change before the
	// unbind.
	glDrawBuffer(GL_NONE);
	m_opengl->UnbindFramebuffer(GL_DRAW_FRAMEBUFFER);
}

void FBO::Write(const std::function<void()>& f) {
	WriteBegin();
	// An exception from the callback must still unbind the frame buffer and reset blending, or
	// later drawing would land off-screen.
	try {
		f();
	}
	catch (...) {
		WriteEnd();
		throw;
	}
	WriteEnd();
}

void FBO::CaptureToTexture(
	types::texture::Texture* texture,
	const types::Vec2<unsigned long long>& top_left,
	const types::Vec2<unsigned long long>& bottom_right) {
	// The coordinates are unsigned: corners 10 and 4 give 0 here, where a bare subtraction would
	// wrap to a huge width.
	const uint64_t width = bottom_right.x > top_left.x ? bottom_right.x - top_left.x : 0;
	const uint64_t height = bottom_right.y > top_left.y ? bottom_right.y - top_left.y : 0;
	// Resized before the empty check, so an empty rectangle still changes the texture's size.
	texture->Resize(width, height);
	if (width == 0 || height == 0) {
		return;
	}
	// The picture is drawn into it whole: a texture whose pixels went to the
	// renderer gets zeroed ones first, as its Clear gives them.
	if (texture->IsReleased()) {
		texture->Clear();
	}
	m_opengl->WithBindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo, [&]() {
		glReadBuffer(GL_COLOR_ATTACHMENT0);
		// Rows are 4-byte pixels without padding, as the bitmap holds them.
		glPixelStorei(GL_PACK_ALIGNMENT, 4);
		glReadPixels(
			static_cast<GLint>(top_left.x), static_cast<GLint>(top_left.y), static_cast<GLsizei>(width),
			static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE, texture->GetBitmap());
		glReadBuffer(GL_NONE);
	});
	texture->FullUpdate();
}

types::Vec2<unsigned long long> FBO::CopyToGLTexture(const uint32_t texture,
	const types::Vec2<unsigned long long>& top_left, const types::Vec2<unsigned long long>& bottom_right) {
	const uint64_t width = bottom_right.x > top_left.x ? bottom_right.x - top_left.x : 0;
	const uint64_t height = bottom_right.y > top_left.y ? bottom_right.y - top_left.y : 0;
	// An empty rectangle leaves the GL texture with its former image and size, so callers must
	// look at the returned size.
	if (width == 0 || height == 0) {
		return { width, height };
	}
	m_opengl->WithBindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo, [&]() {
		glReadBuffer(GL_COLOR_ATTACHMENT0);
		m_opengl->WithBindTexture(texture, [&]() {
			// Redefines the texture's storage on each call, so the rectangle may differ in size
			// from the last one.
			glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLint>(top_left.x),
				static_cast<GLint>(top_left.y), static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
		});
		glReadBuffer(GL_NONE);
	});
	return { width, height };
}

types::texture::Texture* FBO::CaptureToTexture() {
	auto* texture = new types::texture::Texture("FBOCapture", m_width, m_height, 0);
	CaptureToTexture(texture, { 0, 0 }, { m_width, m_height });
	return texture;
}

}  // namespace opengl
}  // namespace graphics

