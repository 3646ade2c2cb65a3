/*
 * Turns the bytes of an image file into a texture of 32-bit pixels. Decode picks a decoder by
 * probing the bytes, has the header's size read and allowed, and only then lets the decoder run,
 * so a refused size never reaches one. FromSurface takes the resulting surface, checks it against
 * that size, converts its pixel format where needed and copies the rows. Failures here end in an
 * exception that carries the image's name.
 */
#include "loader/texture/ImageDecoder.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstring>
#include <stdexcept>

#include "loader/texture/GifDecoder.h"
#include "loader/texture/ImageHeader.h"
#include "types/texture/Texture.h"

namespace loader {
namespace texture {

namespace {

// The texture's byte order, red, green, blue, alpha, on a little-endian
// machine.
constexpr uint32_t PIXEL_FORMAT = SDL_PIXELFORMAT_ABGR8888;

struct SurfaceDeleter {
	void operator()(SDL_Surface* surface) const {
		SDL_FreeSurface(surface);
	}
};

struct StreamDeleter {
	void operator()(SDL_RWops* stream) const {
		SDL_RWclose(stream);
	}
};

// A format's decoder, given the bytes and the size their header declares,
// which the caller allowed.
typedef SDL_Surface* (*load_t)(const uint8_t* data, size_t size, uint64_t width, uint64_t height);

// SDL2_image's decoders read the size again themselves.
template <SDL_Surface* (*LOAD)(SDL_RWops*)>
SDL_Surface* LoadWithSdlImage(const uint8_t* data, size_t size, uint64_t, uint64_t) {
	// The cast relies on Decode having refused sizes above INT32_MAX. The stream closes on return,
	// after LOAD has made its surface.
	std::unique_ptr<SDL_RWops, StreamDeleter> stream(SDL_RWFromConstMem(data, static_cast<int>(size)));
	return stream ? LOAD(stream.get()) : nullptr;
}

struct Decoder {
	image_format_t format;
	int (*is)(SDL_RWops*);
	load_t load;
};

// In the order SDL2_image probes them, so a file that looks like two
// formats is read as it would read it.
constexpr Decoder DECODERS[] = {
	{ IF_BMP, IMG_isBMP, LoadWithSdlImage<IMG_LoadBMP_RW> },
	{ IF_GIF, IMG_isGIF, GifDecoder::Decode },
	{ IF_JPG, IMG_isJPG, LoadWithSdlImage<IMG_LoadJPG_RW> },
	{ IF_PCX, IMG_isPCX, LoadWithSdlImage<IMG_LoadPCX_RW> },
	{ IF_PNG, IMG_isPNG, LoadWithSdlImage<IMG_LoadPNG_RW> },
};

// Each test leaves the stream where it found it.
const Decoder* FindDecoder(SDL_RWops* stream) {
	for (const Decoder& decoder : DECODERS) {
		// The first match wins, so the table's order decides.
		if (decoder.is(stream)) {
			return &decoder;
		}
	}
	return nullptr;
}

[[noreturn]] void Refuse(const std::string& name) {
	throw std::runtime_error("could not decode image: " + name);
}

}  // namespace

std::unique_ptr<types::texture::Texture> ImageDecoder::Decode(
	const uint8_t* data, const size_t size, const std::string& name, const uint32_t flags) {
	// SDL takes the length as an int, which a larger size would not fit.
	if (size == 0 || size > static_cast<size_t>(INT32_MAX)) {
		Refuse(name);
	}
	std::unique_ptr<SDL_RWops, StreamDeleter> stream(SDL_RWFromConstMem(data, static_cast<int>(size)));
	if (!stream) {
		Refuse(name);
	}
	const Decoder* decoder = FindDecoder(stream.get());
	// Only the probes needed this stream; the decoder gets the bytes themselves.
	stream.reset();
	uint64_t width = 0;
	uint64_t height = 0;
	if (!decoder || !ImageHeader::ReadSize(decoder->format, data, size, width, height) ||
		!ImageHeader::IsAllowed(width, height)) {
		Refuse(name);
	}
	return FromSurface(decoder->load(data, size, width, height), width, height, name, flags);
}

std::unique_ptr<types::texture::Texture> ImageDecoder::FromSurface(SDL_Surface* const decoded, const uint64_t width,
	const uint64_t height, const std::string& name, const uint32_t flags) {
	// Owned from here on, so each throw below frees the surface.
	std::unique_ptr<SDL_Surface, SurfaceDeleter> surface(decoded);
	if (!surface) {
		Refuse(name);
	}
	// The copy below trusts width and height, so a smaller surface would be read past its end.
	// Negative sizes are ruled out before the casts, which would make them huge.
	if (surface->w < 0 || surface->h < 0 || static_cast<uint64_t>(surface->w) != width ||
		static_cast<uint64_t>(surface->h) != height) {
		throw SizeMismatch("could not decode image: " + name);
	}
	if (surface->format->format != PIXEL_FORMAT) {
		surface.reset(SDL_ConvertSurfaceFormat(surface.get(), PIXEL_FORMAT, 0));
		if (!surface) {
			Refuse(name);
		}
	}

	auto texture = std::make_unique<types::texture::Texture>(name, width, height, flags);
	if (!texture->IsEmpty()) {
		texture->SetRawBitmap(surface->pixels);
		const size_t row_size = static_cast<size_t>(width) * 4;
		const auto* source = static_cast<const unsigned char*>(surface->pixels);
		unsigned char* destination = texture->GetBitmap();
		// Rows may be padded: at width 3 a row has 12 bytes, and with a pitch of 16 row 1 is read
		// at 16 but written at 12.
		if (static_cast<size_t>(surface->pitch) == row_size) {
			std::memcpy(destination, source, row_size * static_cast<size_t>(height));
		} else {
			for (uint64_t y = 0; y < height; y++) {
				std::memcpy(destination + y * row_size, source + y * static_cast<size_t>(surface->pitch), row_size);
			}
		}
	}
	return texture;
}

}  // namespace texture
}  // namespace loader
