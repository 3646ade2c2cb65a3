#include "graphics/opengl/BackgroundCache.h"

#include <GL/glew.h>

#include <cstring>

#include "graphics/opengl/OpenGL.h"

namespace graphics {
namespace opengl {

namespace {

// One parameter of an attachment of the window's frame buffer, which must be
// bound for reading.
GLint WindowAttachment(const GLenum attachment, const GLenum name) {
	GLint value = 0;
	glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, attachment, name, &value);
	return value;
}

GLint FramebufferAttachment(const GLenum attachment, const GLenum name) {
	GLint value = 0;
	glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, name, &value);
	return value;
}

}  // namespace

BackgroundCache::BackgroundCache(OpenGL* opengl)
	: m_opengl(opengl) {}

BackgroundCache::~BackgroundCache() {
	Release();
}

void BackgroundCache::AddWord(key_t& key, const uint32_t word) {
	key.push_back(word);
}

void BackgroundCache::AddFloats(key_t& key, const float* values, const size_t count) {
	static_assert(sizeof(float) == sizeof(uint32_t));
	const size_t at = key.size();
	key.resize(at + count);
	std::memcpy(key.data() + at, values, count * sizeof(float));
}

void BackgroundCache::AddU64(key_t& key, const uint64_t value) {
	key.push_back(static_cast<uint32_t>(value));
	key.push_back(static_cast<uint32_t>(value >> 32));
}

void BackgroundCache::Draw(const key_t& key, const std::function<void()>& draw) {
	if (!m_checked) {
		Check();
	}
	const uint32_t width = m_opengl->GetViewportWidth();
	const uint32_t height = m_opengl->GetViewportHeight();
	if (!m_usable || width == 0 || height == 0) {
		draw();
		return;
	}
	if (width != m_width || height != m_height) {
		m_kept = false;
	}
	if (m_kept && key == m_kept_key) {
		Copy(m_framebuffer, 0);
		m_restore_count++;
		return;
	}
	draw();
	if (key == m_last_key && Prepare(width, height)) {
		Copy(0, m_framebuffer);
		m_kept_key = key;
		m_kept = true;
	}
	m_last_key = key;
}

void BackgroundCache::Invalidate() {
	m_kept = false;
	m_last_key.clear();
}

void BackgroundCache::Check() {
	m_checked = true;
	m_usable = false;
	m_opengl->BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
	GLint sample_buffers = 0;
	glGetIntegerv(GL_SAMPLE_BUFFERS, &sample_buffers);
	// A copy is exact only between buffers of the same kind: 8-bit colour
	// channels, no multisampling, and a depth buffer that one of ours can
	// match bit for bit. An sRGB window is copied as it is while sRGB
	// writing stays off, as it always does here.
	bool color_ok = sample_buffers == 0 &&
		WindowAttachment(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE) == GL_FRAMEBUFFER_DEFAULT;
	if (color_ok) {
		const GLint alpha = WindowAttachment(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE);
		color_ok = WindowAttachment(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE) == 8 &&
			WindowAttachment(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE) == 8 &&
			WindowAttachment(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE) == 8 && (alpha == 0 || alpha == 8) &&
			WindowAttachment(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE) == GL_UNSIGNED_NORMALIZED &&
			(WindowAttachment(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING) == GL_LINEAR ||
				!glIsEnabled(GL_FRAMEBUFFER_SRGB));
	}
	bool depth_ok = true;
	m_with_depth = WindowAttachment(GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE) == GL_FRAMEBUFFER_DEFAULT;
	if (m_with_depth) {
		const GLint bits = WindowAttachment(GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE);
		const GLint type = WindowAttachment(GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE);
		m_depth_bits = bits;
		m_depth_type = type;
		const bool stencil =
			WindowAttachment(GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE) == GL_FRAMEBUFFER_DEFAULT &&
			WindowAttachment(GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE) > 0;
		if (type == GL_FLOAT && bits == 32) {
			m_depth_format = stencil ? GL_DEPTH32F_STENCIL8 : GL_DEPTH_COMPONENT32F;
		}
		else if (type == GL_UNSIGNED_NORMALIZED && bits == 32 && !stencil) {
			m_depth_format = GL_DEPTH_COMPONENT32;
		}
		else if (type == GL_UNSIGNED_NORMALIZED && bits == 24) {
			m_depth_format = stencil ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24;
		}
		else if (type == GL_UNSIGNED_NORMALIZED && bits == 16 && !stencil) {
			m_depth_format = GL_DEPTH_COMPONENT16;
		}
		else {
			depth_ok = false;
		}
	}
	m_opengl->UnbindFramebuffer(GL_READ_FRAMEBUFFER);
	m_usable = color_ok && depth_ok;
	Log(m_usable ? "Background pictures can be kept" : "Background pictures cannot be kept for this window");
}

bool BackgroundCache::Prepare(const uint32_t width, const uint32_t height) {
	if (m_framebuffer && width == m_width && height == m_height) {
		return true;
	}
	Release();
	glGenFramebuffers(1, &m_framebuffer);
	// An unsized colour texture given in blue-green-red order lets the driver
	// store it as the window stores its pixels (8-bit channels are checked
	// below), so copies between them need no conversion.
	glGenTextures(1, &m_color_texture);
	glBindTexture(GL_TEXTURE_2D, m_color_texture);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_BGRA,
		GL_UNSIGNED_BYTE, nullptr);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	glBindTexture(GL_TEXTURE_2D, 0);
	if (m_with_depth) {
		glGenRenderbuffers(1, &m_depth_buffer);
		glBindRenderbuffer(GL_RENDERBUFFER, m_depth_buffer);
		glRenderbufferStorage(
			GL_RENDERBUFFER, m_depth_format, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
	}
	glBindRenderbuffer(GL_RENDERBUFFER, 0);
	bool complete = false;
	m_opengl->WithBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer, [this, &complete]() {
		glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_color_texture, 0);
		if (m_with_depth) {
			const GLenum attachment = (m_depth_format == GL_DEPTH24_STENCIL8 || m_depth_format == GL_DEPTH32F_STENCIL8)
				? GL_DEPTH_STENCIL_ATTACHMENT
				: GL_DEPTH_ATTACHMENT;
			glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, m_depth_buffer);
		}
		complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
		// The driver may have given buffers of another kind than asked.
		if (complete) {
			for (const GLenum size : { GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
					 GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE }) {
				complete = complete && FramebufferAttachment(GL_COLOR_ATTACHMENT0, size) == 8;
			}
			complete = complete && FramebufferAttachment(GL_COLOR_ATTACHMENT0,
									   GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE) == GL_UNSIGNED_NORMALIZED;
		}
		if (complete && m_with_depth) {
			complete = FramebufferAttachment(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE) == m_depth_bits &&
				FramebufferAttachment(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE) == m_depth_type;
		}
	});
	if (!complete) {
		Log("Background picture buffers do not match the window's; drawing every frame");
		Release();
		m_usable = false;
		return false;
	}
	m_width = width;
	m_height = height;
	return true;
}

void BackgroundCache::Release() {
	m_kept = false;
	if (m_framebuffer) {
		glDeleteFramebuffers(1, &m_framebuffer);
		m_framebuffer = 0;
	}
	if (m_color_texture) {
		glDeleteTextures(1, &m_color_texture);
		m_color_texture = 0;
	}
	if (m_depth_buffer) {
		glDeleteRenderbuffers(1, &m_depth_buffer);
		m_depth_buffer = 0;
	}
	m_width = 0;
	m_height = 0;
}

void BackgroundCache::Copy(const uint32_t from, const uint32_t to) const {
	m_opengl->BindFramebuffer(GL_READ_FRAMEBUFFER, from);
	m_opengl->BindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
	if (from == 0) {
		glReadBuffer(GL_BACK);
	}
	const GLint w = static_cast<GLint>(m_width);
	const GLint h = static_cast<GLint>(m_height);
	// The kept picture is stored upside down: a software renderer keeps the
	// window's rows top first and its own frame buffers' bottom first, so a
	// straight copy would have to turn the picture over, which it does by
	// drawing (slowly, and depth by depth); turned over twice, both copies
	// are plain copies of memory. Either way it is the same exact copy.
	glBlitFramebuffer(
		0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT | (m_with_depth ? GL_DEPTH_BUFFER_BIT : 0), GL_NEAREST);
	m_opengl->UnbindFramebuffer(GL_DRAW_FRAMEBUFFER);
	m_opengl->UnbindFramebuffer(GL_READ_FRAMEBUFFER);
}

}  // namespace opengl
}  // namespace graphics
