/*
 * Answers size queries with a constant 1024 x 768 and ignores scene, texture and window-mode
 * calls. It keeps no state, so the reported size stays the same even after ResizeWindow or
 * SetFullscreen.
 */
#pragma once

#include <functional>
#include <string>

#include "graphics/Graphics.h"

namespace bench {

// A graphics module without a window, whose viewport the interface lays out
// in.
class FixedGraphics : public graphics::Graphics {
public:
	std::string GetClassName() const override { return "FixedGraphics"; }
	void AddScene(scene::Scene*) override {}
	void RemoveScene(scene::Scene*) override {}
	uint16_t GetWindowWidth() const override { return 1024; }
	uint16_t GetWindowHeight() const override { return 768; }
	uint16_t GetViewportWidth() const override { return 1024; }
	uint16_t GetViewportHeight() const override { return 768; }
	void LoadTexture(types::texture::Texture*, bool) override {}
	void UnloadTexture(const types::texture::Texture*) override {}
	// The callback must still run, though no texture is bound: the caller's work is inside it.
	void WithTexture(const types::texture::Texture*, const std::function<void()>& f) override { f(); }
	bool IsFullscreen() const override { return false; }
	void SetFullscreen() override {}
	void SetWindowed() override {}
	void ResizeWindow(uint16_t, uint16_t) override {}
};

}  // namespace bench
