#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/Mutex.h"
#include "graphics/Graphics.h"
#include "types/Vec2.h"
#include "util/Clamper.h"

struct SDL_Window;

namespace graphics {
namespace opengl {

class FBO;
namespace shader_program {
class ShaderProgram;
class Picture;
}  // namespace shader_program
namespace routine {
class Routine;
}

// The graphics module on SDL2 and OpenGL 3.3: owns the window, the context,
// the shader programs, the GPU copies of textures and the frame buffers, and
// draws one frame per iteration of the MAIN thread.
class OpenGL : public Graphics {
	TORVIN_CLASS(Graphics, "OpenGL")

public:
	// Creates nothing in SDL or OpenGL yet; Start does.
	OpenGL(const std::string& title, uint16_t width, uint16_t height, bool vsync, bool fullscreen);
	OpenGL(const OpenGL&) = delete;
	OpenGL& operator=(const OpenGL&) = delete;
	// Frees memory only: Stop has released the SDL and OpenGL objects.
	~OpenGL() override;

	// Throws std::runtime_error when the window, the context or GLEW cannot
	// be had, when the context offers less than OpenGL 3.3, or when a shader
	// program does not build; what was made by then is released again.
	void Start() override;
	// Also tidies up after a Start that failed half-way.
	void Stop() override;
	// A GL error left at the end of the frame throws "OpenGL error occured in
	// render loop, aborting: " and the code.
	void Iterate() override;

	void AddScene(scene::Scene* scene) override;
	void RemoveScene(scene::Scene* scene) override;

	uint16_t GetWindowWidth() const override { return m_window_width; }
	uint16_t GetWindowHeight() const override { return m_window_height; }
	uint16_t GetViewportWidth() const override { return m_viewport_width; }
	uint16_t GetViewportHeight() const override { return m_viewport_height; }

	// Sends the texture only when its update count or its size changed: in
	// full on a new size, otherwise only the merged updated areas.
	void LoadTexture(types::texture::Texture* texture, bool linear = true) override;
	// Only queues the GPU copy for deletion at the end of the next frame; any
	// thread, no GL call.
	void UnloadTexture(const types::texture::Texture* texture) override;
	// A null texture or one without a GPU copy binds the 1 x 1 transparent
	// texture instead.
	void WithTexture(const types::texture::Texture* texture, const std::function<void()>& f) override;
	void UnloadQueuedTextures();

	bool IsFullscreen() const override { return m_is_fullscreen; }
	void SetFullscreen() override;
	void SetWindowed() override;
	void ResizeWindow(uint16_t width, uint16_t height) override;

	// Holds the frame lock, so f never overlaps a frame. Never call it from
	// inside a frame: the lock is not re-entrant.
	void WithRenderLock(const std::function<void()>& f) override;
	void OnWindowResize() override;

	// Each binds, runs f, and binds 0 again, also when f throws.
	void WithBindBuffer(uint32_t target, uint32_t buffer, const std::function<void()>& f);
	void WithBindBuffers(uint32_t vertex_buffer, uint32_t index_buffer, const std::function<void()>& f);
	void WithBindTexture(uint32_t texture, const std::function<void()>& f);
	void BindFramebuffer(uint32_t target, uint32_t framebuffer);
	void UnbindFramebuffer(uint32_t target);
	void WithBindFramebuffer(uint32_t target, uint32_t framebuffer, const std::function<void()>& f);
	void WithShaderProgram(shader_program::ShaderProgram* program, const std::function<void()>& f);

	// Window pixels to normalised device coordinates, unclamped: (0, 0) is
	// (-1, 1), the viewport's far corner (1, -1).
	types::Vec2<float> ToGLCoords(const types::Vec2<unsigned long long>& xy) const;

	// Draws f into the capture frame buffer and copies the rectangle between
	// the corners (frame-buffer pixels) into the texture.
	void RenderToTexture(
		types::texture::Texture* texture,
		const types::Vec2<unsigned long long>& top_left,
		const types::Vec2<unsigned long long>& bottom_right,
		const std::function<void()>& f);
	// The same into a GL texture (FBO::CopyToGLTexture), without a copy in
	// memory; returns the size copied.
	types::Vec2<unsigned long long> RenderToGLTexture(
		uint32_t texture,
		const types::Vec2<unsigned long long>& top_left,
		const types::Vec2<unsigned long long>& bottom_right,
		const std::function<void()>& f);

	// A frame buffer of the initial size that follows every viewport change
	// until DestroyFBO; an FBO that is not registered is left alone.
	FBO* CreateFBO();
	void DestroyFBO(FBO* fbo);

	// [0] the orthographic program, [1] the data program; empty outside
	// Start and Stop.
	const std::vector<shader_program::ShaderProgram*>& GetShaderPrograms() const { return m_shader_programs; }
	// Draws the render caches' pictures; null before Start.
	shader_program::Picture* GetPictureProgram() const;
	// [0] the world routine, [1] the interface routine; empty outside Start
	// and Stop.
	const std::vector<routine::Routine*>& GetRoutines() const { return m_routines; }

private:
	struct texture_entry_t {
		uint32_t gl_texture;
		uint64_t last_update;
		uint64_t width;
		uint64_t height;
	};
	// The largest side the driver takes, asked for once.
	uint64_t GetMaxTextureSize();
	uint64_t m_max_texture_size = 0;

	const std::string m_title;
	const uint16_t m_initial_width;
	const uint16_t m_initial_height;
	const bool m_vsync;
	bool m_is_fullscreen;
	uint16_t m_window_width;
	uint16_t m_window_height;
	uint16_t m_saved_window_width;
	uint16_t m_saved_window_height;
	uint16_t m_viewport_width = 0;
	uint16_t m_viewport_height = 0;

	SDL_Window* m_window = nullptr;
	// SDL_GLContext.
	void* m_gl_context = nullptr;
	uint32_t m_vertex_array = 0;

	std::vector<shader_program::ShaderProgram*> m_shader_programs;
	std::vector<routine::Routine*> m_routines;

	std::unordered_map<const types::texture::Texture*, texture_entry_t> m_textures;
	uint32_t m_no_texture = 0;

	std::unordered_set<FBO*> m_fbos;
	FBO* m_capture_fbo = nullptr;

	util::Clamper<float> m_clamper_x;
	util::Clamper<float> m_clamper_y;

	common::Mutex m_texture_queue_lock;
	std::vector<const types::texture::Texture*> m_unload_queue;

	common::Mutex m_frame_lock;

	void UpdateViewport(uint16_t width, uint16_t height);
	void UploadFull(types::texture::Texture* texture, bool linear);
	// A texture with a side beyond the driver's limit goes up scaled down by
	// the least power of two that fits, each texel the mean of its block:
	// texture coordinates are relative, so it still covers what it covered.
	uint64_t GetScale(const types::texture::Texture* texture);
	// The texels from (x0, y0) to before (x1, y1) of the scaled copy (the
	// texture itself at scale 1) into the GL texture bound.
	void UploadScaled(const types::texture::Texture* texture, uint64_t scale, uint64_t x0, uint64_t y0, uint64_t x1,
		uint64_t y1);
	void UploadPartial(types::texture::Texture* texture);
};

}  // namespace opengl
}  // namespace graphics
