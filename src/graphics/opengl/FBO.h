#pragma once

#include <cstdint>
#include <functional>

#include "common/Class.h"
#include "types/Vec2.h"

namespace types {
namespace texture {
class Texture;
}
}  // namespace types

namespace graphics {
namespace opengl {

class OpenGL;

// An off-screen frame buffer with an RGBA colour texture and a depth texture,
// drawn into and then copied into a texture in main memory.
class FBO : public common::Class {
	TORVIN_CLASS(common::Class, "FBO")

public:
	FBO(OpenGL* opengl, uint64_t width, uint64_t height);
	FBO(const FBO&) = delete;
	FBO& operator=(const FBO&) = delete;
	~FBO() override;

	// Reallocates both textures unless the size stays; their contents are
	// undefined afterwards.
	void Resize(uint64_t width, uint64_t height);
	uint64_t GetWidth() const { return m_width; }
	uint64_t GetHeight() const { return m_height; }

	// Makes this the draw frame buffer, cleared to (0, 0, 0, 0), with a blend
	// function that accumulates alpha instead of multiplying it.
	void WriteBegin();
	void WriteEnd();
	void Write(const std::function<void()>& f);

	// Reads the rectangle between the corners (frame-buffer pixels, y counted
	// from the bottom, the lowest row first) into the texture, resized to the
	// rectangle. Corners in the wrong order give an empty rectangle.
	void CaptureToTexture(
		types::texture::Texture* texture,
		const types::Vec2<unsigned long long>& top_left,
		const types::Vec2<unsigned long long>& bottom_right);
	// A new texture "FBOCapture" of the whole picture; the caller owns it.
	types::texture::Texture* CaptureToTexture();
	// Copies the rectangle, as CaptureToTexture reads it, into a GL texture,
	// which takes its size, nearest filtering and no mipmaps; the picture
	// never passes through the CPU. Returns the size; nothing is copied when
	// it is empty.
	types::Vec2<unsigned long long> CopyToGLTexture(uint32_t texture,
		const types::Vec2<unsigned long long>& top_left, const types::Vec2<unsigned long long>& bottom_right);

private:
	OpenGL* const m_opengl;
	uint64_t m_width = 0;
	uint64_t m_height = 0;
	uint32_t m_fbo = 0;
	uint32_t m_color_texture = 0;
	uint32_t m_depth_texture = 0;
};

}  // namespace opengl
}  // namespace graphics
