#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "common/Module.h"
#include "common/Mutex.h"

namespace scene {
class Scene;
}
namespace types {
namespace texture {
class Texture;
}
}  // namespace types

namespace graphics {

// The abstract graphics module: how the rest of the system reaches the
// renderer, and the resize bookkeeping that every implementation shares.
class Graphics : public common::Module {
	TORVIN_CLASS(common::Module, "Graphics")

public:
	typedef std::function<void(float)> on_resize_handler_t;

	virtual void AddScene(scene::Scene* scene) = 0;
	virtual void RemoveScene(scene::Scene* scene) = 0;

	virtual uint16_t GetWindowWidth() const = 0;
	virtual uint16_t GetWindowHeight() const = 0;
	virtual uint16_t GetViewportWidth() const = 0;
	virtual uint16_t GetViewportHeight() const = 0;

	virtual void LoadTexture(types::texture::Texture* texture, bool linear = true) = 0;
	// Callable from any thread.
	virtual void UnloadTexture(const types::texture::Texture* texture) = 0;
	virtual void WithTexture(const types::texture::Texture* texture, const std::function<void()>& f) = 0;

	virtual bool IsFullscreen() const = 0;
	virtual void SetFullscreen() = 0;
	virtual void SetWindowed() = 0;
	virtual void ResizeWindow(uint16_t width, uint16_t height) = 0;

	// Runs f so that it never overlaps a frame (the garbage collector deletes
	// through this). Never called from inside a frame.
	virtual void WithRenderLock(const std::function<void()>& f);

	// Called by the implementation whenever its viewport changes.
	virtual void OnWindowResize();

	float GetAspectRatio() const { return m_aspect_ratio; }
	// A second registration under the same owner replaces the first.
	void AddOnWindowResizeHandler(const void* owner, const on_resize_handler_t& handler);
	// An owner that was never registered is ignored.
	void RemoveOnWindowResizeHandler(const void* owner);
	void ToggleFullscreen();

protected:
	common::Mutex m_render_lock;

private:
	float m_aspect_ratio = 0.0f;
	std::unordered_map<const void*, on_resize_handler_t> m_on_resize_handlers;
	std::vector<const void*> m_on_resize_handlers_order;
};

}  // namespace graphics
