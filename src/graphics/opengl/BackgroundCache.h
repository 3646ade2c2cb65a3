#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/Class.h"

namespace graphics {
namespace opengl {

class OpenGL;

// The picture and depth that the first draw of a frame leaves in the window,
// kept off-screen: while that draw's inputs stay as they were, copying them
// back gives the same pixels for a fraction of the cost of drawing a whole
// map again on a software renderer. Only a draw made right after the window
// was cleared may go through here, since the copy replaces what is there.
class BackgroundCache : public common::Class {
	TORVIN_CLASS(common::Class, "BackgroundCache")

public:
	// Everything the draw depends on, compared word for word (floats by
	// their bits, so a NaN still compares equal to itself).
	typedef std::vector<uint32_t> key_t;

	explicit BackgroundCache(OpenGL* opengl);
	BackgroundCache(const BackgroundCache&) = delete;
	BackgroundCache& operator=(const BackgroundCache&) = delete;
	~BackgroundCache() override;

	// Copies the kept picture back when it was made with this key, or calls
	// `draw`; a key seen in two frames running is kept after its draw (a key
	// that changes every frame, as while scrolling, costs no copies).
	void Draw(const key_t& key, const std::function<void()>& draw);
	// Forgets the picture, as when the window's frame buffer was replaced.
	void Invalidate();

	// Frames served from the kept picture, for inspection.
	uint64_t GetRestoreCount() const { return m_restore_count; }

	static void AddWord(key_t& key, uint32_t word);
	static void AddFloats(key_t& key, const float* values, size_t count);
	static void AddU64(key_t& key, uint64_t value);

private:
	OpenGL* const m_opengl;

	// Whether the window's buffers can be copied exactly; asked once.
	bool m_checked = false;
	bool m_usable = false;
	bool m_with_depth = false;
	uint32_t m_depth_format = 0;
	int32_t m_depth_bits = 0;
	int32_t m_depth_type = 0;

	uint32_t m_framebuffer = 0;
	uint32_t m_color_texture = 0;
	uint32_t m_depth_buffer = 0;
	uint32_t m_width = 0;
	uint32_t m_height = 0;

	bool m_kept = false;
	key_t m_kept_key;
	key_t m_last_key;
	uint64_t m_restore_count = 0;

	void Check();
	// Sizes the buffers to the viewport; false when they cannot be made.
	bool Prepare(uint32_t width, uint32_t height);
	void Release();
	void Copy(uint32_t from, uint32_t to) const;
};

}  // namespace opengl
}  // namespace graphics
