#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

struct SDL_Surface;

namespace types {
namespace texture {
class Texture;
}
}  // namespace types

namespace loader {
namespace texture {

// Turns the bytes of an image file into an RGBA texture: PCX, PNG, JPEG and
// BMP with SDL2_image, GIF with GifDecoder, recognised by content as
// SDL2_image does, up to the size ImageHeader allows. Every failure is the
// runtime error "could not decode image: " followed by the name.
class ImageDecoder {
public:
	// The failure of a decoder that made a picture of another size than the
	// header declared: a fault of the header's reading, not of the file.
	class SizeMismatch : public std::runtime_error {
	public:
		using std::runtime_error::runtime_error;
	};

	static std::unique_ptr<types::texture::Texture> Decode(
		const uint8_t* data, size_t size, const std::string& name, uint32_t flags);

	// The texture of a decoded picture, which this frees. Refused with
	// SizeMismatch unless the picture has the size its header declared,
	// before it is converted or copied: a decoder that reads its file
	// otherwise than ImageHeader does cannot make it take more than that
	// size allows.
	static std::unique_ptr<types::texture::Texture> FromSurface(
		SDL_Surface* surface, uint64_t width, uint64_t height, const std::string& name, uint32_t flags);
};

}  // namespace texture
}  // namespace loader
