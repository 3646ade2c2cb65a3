#include "graphics/Graphics.h"

#include <algorithm>
#include <mutex>

namespace graphics {

void Graphics::WithRenderLock(const std::function<void()>& f) {
	std::lock_guard guard(m_render_lock);
	f();
}

void Graphics::OnWindowResize() {
	m_aspect_ratio = static_cast<float>(GetViewportHeight()) / static_cast<float>(GetViewportWidth());
	// A handler may add or remove handlers, itself included: the owners of
	// the start are walked over a copy, an owner removed meanwhile is skipped,
	// and each handler runs from a copy that outlives its own removal.
	const std::vector<const void*> order = m_on_resize_handlers_order;
	for (const auto* owner : order) {
		const auto it = m_on_resize_handlers.find(owner);
		if (it != m_on_resize_handlers.end()) {
			const on_resize_handler_t handler = it->second;
			handler(m_aspect_ratio);
		}
	}
}

void Graphics::AddOnWindowResizeHandler(const void* owner, const on_resize_handler_t& handler) {
	const auto it = m_on_resize_handlers.find(owner);
	if (it != m_on_resize_handlers.end()) {
		it->second = handler;
		return;
	}
	m_on_resize_handlers.emplace(owner, handler);
	m_on_resize_handlers_order.push_back(owner);
}

void Graphics::RemoveOnWindowResizeHandler(const void* owner) {
	if (m_on_resize_handlers.erase(owner) == 0) {
		return;
	}
	const auto it = std::find(m_on_resize_handlers_order.begin(), m_on_resize_handlers_order.end(), owner);
	if (it != m_on_resize_handlers_order.end()) {
		m_on_resize_handlers_order.erase(it);
	}
}

void Graphics::ToggleFullscreen() {
	if (IsFullscreen()) {
		Log("Setting windowed");
		SetWindowed();
	}
	else {
		Log("Setting fullscreen");
		SetFullscreen();
	}
}

}  // namespace graphics
