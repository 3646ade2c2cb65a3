#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "types/Serializable.h"

namespace common {
class ObjectLink;
}
namespace util {
class Perlin;
namespace random {
class Random;
}
}  // namespace util

namespace types {

class Color;

namespace texture {

// Flags of Texture::AddFrom; several may be combined.
typedef uint32_t add_flag_t;
constexpr add_flag_t AM_DEFAULT = 0;
// Skips source pixels of alpha 0; with alpha below 1 blends with the
// destination instead of setting the alpha byte.
constexpr add_flag_t AM_MERGE = 1u << 0;
// Round the quadrants around the block's centre.
constexpr add_flag_t AM_ROUND_BOTTOM_LEFT = 1u << 1;
constexpr add_flag_t AM_ROUND_TOP_LEFT = 1u << 2;
constexpr add_flag_t AM_ROUND_TOP_RIGHT = 1u << 3;
constexpr add_flag_t AM_ROUND_BOTTOM_RIGHT = 1u << 4;
// Writes exactly the pixels that would otherwise be left alone.
constexpr add_flag_t AM_INVERT = 1u << 5;
constexpr add_flag_t AM_MIRROR_X = 1u << 6;
constexpr add_flag_t AM_MIRROR_Y = 1u << 7;
// Toggle the mirror flags with a chance of 1 in 2.
constexpr add_flag_t AM_RANDOM_MIRROR_X = 1u << 8;
constexpr add_flag_t AM_RANDOM_MIRROR_Y = 1u << 9;
// Fades, strongest at the named side.
constexpr add_flag_t AM_GRADIENT_LEFT = 1u << 10;
constexpr add_flag_t AM_GRADIENT_TOP = 1u << 11;
constexpr add_flag_t AM_GRADIENT_RIGHT = 1u << 12;
constexpr add_flag_t AM_GRADIENT_BOTTOM = 1u << 13;
constexpr add_flag_t AM_GRADIENT_HALF = 1u << 14;
// Move the block by a random amount; what is pushed out comes back mirrored.
constexpr add_flag_t AM_RANDOM_SHIFT_X = 1u << 15;
constexpr add_flag_t AM_RANDOM_SHIFT_Y = 1u << 16;
// Keep only noise-frayed strips along the named sides.
constexpr add_flag_t AM_EDGE_LEFT = 1u << 17;
constexpr add_flag_t AM_EDGE_TOP = 1u << 18;
constexpr add_flag_t AM_EDGE_RIGHT = 1u << 19;
constexpr add_flag_t AM_EDGE_BOTTOM = 1u << 20;
// Let the strips begin or end 30 % in from the named side.
constexpr add_flag_t AM_EDGE_MARGIN_LEFT = 1u << 21;
constexpr add_flag_t AM_EDGE_MARGIN_TOP = 1u << 22;
constexpr add_flag_t AM_EDGE_MARGIN_RIGHT = 1u << 23;
constexpr add_flag_t AM_EDGE_MARGIN_BOTTOM = 1u << 24;
// Frays rounded corners with noise and paints a border band along the shape.
constexpr add_flag_t AM_BORDER = 1u << 25;
// Samples the source along a jittered path.
constexpr add_flag_t AM_JITTER = 1u << 26;
constexpr add_flag_t AM_JITTER_WIDE = 1u << 27;
constexpr add_flag_t AM_JITTER_OFFSET = 1u << 28;
constexpr add_flag_t AM_JITTER_ALL = 1u << 29;
// Destination pixels of alpha 0 count as outside the shape.
constexpr add_flag_t AM_OVER_EXISTING = 1u << 30;

// An RGBA image in memory: 4 bytes per pixel (red, green, blue, alpha; as a
// little-endian word, the packing of Color::GetRGBA), rows top to bottom
// without padding. It records the rectangles changed since the renderer last
// cleared them and counts every change, so the renderer re-uploads only what
// moved.
//
// Coordinates are checked: a pixel, rectangle or source outside its texture
// is refused with std::runtime_error before anything is changed.
class Texture : public Serializable {
	TORVIN_CLASS(Serializable, "Texture")

public:
	// The half-open rectangle [left, right) x [top, bottom).
	struct updated_area_t {
		uint64_t left;
		uint64_t top;
		uint64_t right;
		uint64_t bottom;

		bool operator==(const updated_area_t& other) const = default;
	};
	typedef std::vector<updated_area_t> updated_areas_t;
	typedef std::unordered_map<uint32_t, uint32_t> repaint_rules_t;

	// Asks the renderer to build mipmaps.
	static constexpr uint32_t TF_MIPMAPS = 1;

	// Empty: no name, 0 x 0, no bitmap.
	explicit Texture(uint32_t flags = 0);
	// A zeroed bitmap when both sizes are non-zero; otherwise empty.
	Texture(const std::string& name, uint64_t width, uint64_t height, uint32_t flags = 0);
	Texture(uint64_t width, uint64_t height, uint32_t flags = 0);
	// Draws into the caller's `bitmap` of width * height * 4 bytes, as it
	// holds them, until a resize, rotation or read gives the texture a
	// bitmap of its own; the caller keeps the block alive until then or
	// until the texture is gone.
	Texture(unsigned char* bitmap, const std::string& name, uint64_t width, uint64_t height, uint32_t flags = 0);
	Texture(const Texture&) = delete;
	Texture& operator=(const Texture&) = delete;
	// Asks the engine's graphics module to drop its copy, and marks the link
	// removed.
	~Texture() override;

	// A 1 x 1 texture named "FromColor"; the caller owns it.
	static Texture* FromColor(const Color& color);

	Buffer Serialize() const override;
	// Reads into a texture of the stored width and height. Every size is
	// checked before the pixels are replaced; a refusal is a
	// std::runtime_error, after which the name may already be replaced.
	void Unserialize(Buffer& buffer) override;

	virtual bool IsEmpty() const { return m_width == 0 || m_height == 0; }
	// False, changing nothing, when the size stays; otherwise a new zeroed
	// bitmap (none when a size is 0).
	virtual bool Resize(uint64_t width, uint64_t height);
	virtual uint64_t GetWidth() const { return m_width; }
	virtual uint64_t GetHeight() const { return m_height; }
	virtual unsigned char* GetBitmap() const { return m_bitmap; }
	virtual uint64_t GetBitmapSize() const { return m_bitmap_size; }
	virtual const std::string& GetFilename() const { return m_name; }

	// No pixel operation records an updated area.
	virtual void SetPixel(uint64_t x, uint64_t y, uint32_t rgba);
	virtual void SetPixel(uint64_t x, uint64_t y, const Color& color);
	// Does nothing outside the texture (clipped drawing).
	void SetPixelIfInside(int64_t x, int64_t y, const Color& color);
	virtual void SetPixelAlpha(uint64_t x, uint64_t y, uint8_t alpha);
	virtual uint32_t GetPixel(uint64_t x, uint64_t y) const;
	// The loader fills the bitmap itself; this only marks the place it does.
	void SetRawBitmap(const void*) {}

	// Rectangles with both corners included. Erase records the area, Fill
	// does not; either does nothing when x2 < x1 or y2 < y1.
	virtual void Erase(uint64_t x1, uint64_t y1, uint64_t x2, uint64_t y2);
	virtual void Fill(uint64_t x1, uint64_t y1, uint64_t x2, uint64_t y2, const Color& color);

	// Composites the inclusive rectangle (x1, y1)-(x2, y2) of source (which
	// may be this texture) at (dest_x, dest_y), turned by `rotate` quarter
	// turns clockwise, shaped and blended by the flags. Random draws and noise
	// samples follow a fixed order, so generated maps are reproducible from
	// their seed. A flag that needs the generator or the noise object refuses
	// to run without it. Records the area {dest_x, dest_y, dest_x + W,
	// dest_y + H}.
	virtual void AddFrom(const Texture* source, add_flag_t flags, uint64_t x1, uint64_t y1, uint64_t x2,
		uint64_t y2, uint64_t dest_x = 0, uint64_t dest_y = 0, uint8_t rotate = 0, float alpha = 1.0f,
		util::random::Random* random = nullptr, util::Perlin* perlin = nullptr);

	// Every pixel from the source pixel at the same position, mapped through
	// the rules where they hold it. The source must be at least this size. No
	// area is recorded.
	virtual void RepaintFrom(const Texture* source, const repaint_rules_t& rules);
	// Every position whose source pixel is non-zero becomes that pixel times
	// the colour, or times black_color when its red, green and blue are all 0.
	// The source must be at least this size. No area is recorded.
	virtual void ColorizeFrom(const Texture* source, const Color& color, const Color& black_color);

	// Whole-image operations; each ends with FullUpdate.
	virtual void Clear();
	// Mirrors across the main diagonal: new (x, y) is old (y, x).
	virtual void Rotate();
	virtual void FlipV();
	// Every alpha byte becomes value * 255, truncated.
	virtual void SetAlpha(float value);
	// Red, green and blue times value, capped at 255.
	virtual void SetContrast(float value);

	// Both refuse a texture whose pixels the renderer took: there is
	// nothing it could upload again.
	virtual void AddUpdatedArea(const updated_area_t& area);
	// Replaces the areas by the whole texture (none when empty) and counts
	// one change either way.
	virtual void FullUpdate();
	virtual uint64_t GetUpdatedCount() const { return m_update_counter; }
	virtual const updated_areas_t& GetUpdatedAreas() const { return m_updated_areas; }
	// The renderer calls this after uploading; the counter stays.
	virtual void ClearUpdatedAreas();
	// A malloc'd copy of the half-open rectangle [x1, x2) x [y1, y2), row by
	// row (null when it is empty); the caller frees it.
	virtual unsigned char* CopyBitmap(uint64_t x1, uint64_t y1, uint64_t x2, uint64_t y2) const;
	// The same rectangle into the caller's (x2 - x1) x (y2 - y1) pixels.
	virtual void CopyPixels(uint64_t x1, uint64_t y1, uint64_t x2, uint64_t y2, uint32_t* out) const;

	// Whether the renderer takes the pixels away with the upload: once
	// uploaded, such a texture keeps no pixels (every use of them is
	// refused, a second upload included), so the renderer's copy is all the
	// memory it costs. A texture told to GivePixelsWithUpload may be drawn
	// anew afterwards; others are drawn but never changed.
	virtual bool IsUploadedOnce() const { return m_gives_pixels; }
	// For such a texture: its pixels at 1 / scale of the size, as ScaleDown
	// makes them, in a texture of their own that the caller owns; this one
	// keeps none afterwards. std::runtime_error for any other texture.
	virtual std::unique_ptr<Texture> TakeScaled(uint64_t scale);
	// For such a texture: drops the pixels once the renderer has them.
	virtual void ReleasePixels();
	// From now on the renderer takes the pixels with every upload, for a
	// texture that its owner only ever draws whole: after an upload it holds
	// none until Clear, or Resize to another size, gives it zeroed ones to
	// draw into again.
	void GivePixelsWithUpload() { m_gives_pixels = true; }
	// Whether the renderer took the pixels.
	bool IsReleased() const { return m_released; }

	// The mean of every scale x scale block of the width x height pixels at
	// `in` (rows `in_stride` pixels apart), each channel rounded, into the
	// rows of `out`; the blocks of the last column and row are cut to the
	// pixels.
	static void ScaleDown(const uint32_t* in, uint64_t in_stride, uint64_t width, uint64_t height, uint64_t scale,
		uint32_t* out, uint64_t out_stride);

	uint32_t GetFlags() const { return m_flags; }
	bool HasFlag(uint32_t flag) const { return (m_flags & flag) != 0; }
	float GetAspectRatio() const { return m_aspect_ratio; }
	uint8_t GetBytesPerPixel() const { return m_bpp; }

	// Marks textures cut from a region of a loaded image.
	void SetRegionMark(bool mark) { m_is_region = mark; }
	bool HasRegionMark() const { return m_is_region; }

	// The renderer's object for this texture; null until it makes one.
	common::ObjectLink* GetLink() const { return m_link; }
	void SetLink(common::ObjectLink* link) { m_link = link; }

protected:
	// A texture of this size whose pixels a derived class keeps elsewhere:
	// it has no bitmap, and reaches its pixels through the two blocks below.
	struct pixels_elsewhere_t {};
	Texture(pixels_elsewhere_t, const std::string& name, uint64_t width, uint64_t height, uint32_t flags);

	// The pixels of the w x h rectangle at (x, y), which lies inside the
	// texture, and in `stride` how many pixels apart its rows are; null where
	// the texture holds no pixels. A texture may keep its pixels in pieces
	// and refuse a rectangle across them (std::runtime_error).
	virtual const uint32_t* ReadBlock(uint64_t x, uint64_t y, uint64_t w, uint64_t h, uint64_t* stride) const;
	virtual uint32_t* WriteBlock(uint64_t x, uint64_t y, uint64_t w, uint64_t h, uint64_t* stride);
	// The name, aspect and region mark of another texture.
	void TakeDescription(const Texture& other);
	void SetName(const std::string& name) { m_name = name; }
	void SetReleased(bool released) { m_released = released; }
	// Why a use of the pixels is refused.
	virtual std::runtime_error NoPixels() const;
	// The half-open rectangle of CopyBitmap and CopyPixels.
	void CheckCopyRect(uint64_t x1, uint64_t y1, uint64_t x2, uint64_t y2) const;

private:
	uint32_t* Pixels() const { return reinterpret_cast<uint32_t*>(m_bitmap); }
	uint32_t* WritablePixel(uint64_t x, uint64_t y);
	// Both corners included; the rectangle is inside the texture.
	void FillBlock(uint64_t x1, uint64_t y1, uint64_t x2, uint64_t y2, uint32_t rgba);
	void CheckPixel(uint64_t x, uint64_t y) const;
	// Both corners included; an empty rectangle passes.
	void CheckRect(uint64_t x1, uint64_t y1, uint64_t x2, uint64_t y2) const;
	void CheckSourceCovers(const Texture* source) const;
	void Allocate(uint64_t width, uint64_t height);
	// Frees the current bitmap where it is this texture's, then owns the
	// new one (which may be null).
	void ReplaceBitmap(unsigned char* bitmap);
	// Refuses a use of pixels that the renderer took.
	void CheckNotReleased() const;

	updated_areas_t m_updated_areas;
	uint64_t m_update_counter = 0;
	const uint32_t m_flags;
	std::string m_name;
	uint64_t m_width = 0;
	uint64_t m_height = 0;
	// The integer quotient height / width; only carried through serialisation.
	float m_aspect_ratio = 0.0f;
	uint8_t m_bpp = 4;
	// malloc'd, or the caller's block; null when the texture is empty.
	unsigned char* m_bitmap = nullptr;
	bool m_owns_bitmap = true;
	uint64_t m_bitmap_size = 0;
	bool m_is_region = false;
	common::ObjectLink* m_link = nullptr;
	bool m_gives_pixels = false;
	// The renderer took the pixels.
	bool m_released = false;
};

}  // namespace texture
}  // namespace types
