/*
 * Stands in for a renderer by keeping plain state that tests read directly: scenes and textures
 * are recorded as pointers and not owned, and size and fullscreen are just stored values.
 * Callbacks still run, so code that draws or locks through the module takes its usual path.
 */
#pragma once

#include <atomic>
#include <vector>

#include "graphics/Graphics.h"

namespace test {

// A graphics module without a window: fixed viewport, records texture unloads
// and render-lock calls, for tests of what reaches the renderer.
class NullGraphics : public graphics::Graphics {
public:
	NullGraphics(uint16_t width = 1024, uint16_t height = 768)
		: m_width(width), m_height(height) {}
	std::string GetClassName() const override { return "NullGraphics"; }

	void AddScene(scene::Scene* scene) override { scenes.push_back(scene); }
	// Removes every entry of this scene, and does nothing when it was not added.
	void RemoveScene(scene::Scene* scene) override { std::erase(scenes, scene); }
	uint16_t GetWindowWidth() const override { return m_width; }
	uint16_t GetWindowHeight() const override { return m_height; }
	uint16_t GetViewportWidth() const override { return m_width; }
	uint16_t GetViewportHeight() const override { return m_height; }
	void LoadTexture(types::texture::Texture* texture, bool) override { loaded.push_back(texture); }
	void UnloadTexture(const types::texture::Texture* texture) override {
		// The lock covers appending only; tests read the public vector without it, so they should
		// do so when no thread can unload.
		std::lock_guard guard(m_unload_mutex);
		unloaded.push_back(texture);
	}
	// The callback runs directly, with nothing bound.
	void WithTexture(const types::texture::Texture*, const std::function<void()>& f) override { f(); }
	bool IsFullscreen() const override { return m_fullscreen; }
	void SetFullscreen() override { m_fullscreen = true; }
	void SetWindowed() override { m_fullscreen = false; }
	void ResizeWindow(uint16_t width, uint16_t height) override {
		// The new size is stored first, so whatever OnWindowResize triggers reads the new values.
		m_width = width;
		m_height = height;
		OnWindowResize();
	}
	void WithRenderLock(const std::function<void()>& f) override {
		// Counted before the base class runs the callback, so a call is included even while its
		// callback is still running.
		render_lock_calls++;
		graphics::Graphics::WithRenderLock(f);
	}

	std::vector<scene::Scene*> scenes;
	std::vector<types::texture::Texture*> loaded;
	std::vector<const types::texture::Texture*> unloaded;
	std::atomic<int> render_lock_calls{ 0 };

private:
	uint16_t m_width;
	uint16_t m_height;
	bool m_fullscreen = false;
	std::mutex m_unload_mutex;
};

}  // namespace test
