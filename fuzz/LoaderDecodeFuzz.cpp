// Pictures and sounds come from the installation and from mods. The texture
// and sound loaders' decoders (their checks, then SDL2_image's, SDL2's and
// the GIF decoder's own) turn any bytes into a texture or a sound of no more
// than the bytes can hold, or refuse them, without asking for much more
// memory than that. A picture that its decoder makes of another size than
// the header walk read is a finding, whatever the format, even when the
// refusal that follows costs nothing. The first byte picks the decoder
// (odd: sound); the rest is the file.
//
// The memory limit makes a large request a finding: every allocation of the
// image and audio libraries goes through SDL's allocator, which here ends the
// run past LOADER_DECODE_LIMIT; libFuzzer runs get the same limit on every
// allocation (-malloc_limit_mb), and the replay in the sanitized test build
// from the address sanitizer (max_allocation_size_mb).
#include <SDL2/SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Check.h"
#include "loader/sound/WavDecoder.h"
#include "loader/texture/ImageDecoder.h"
#include "loader/texture/ImageHeader.h"
#include "types/Sound.h"
#include "types/texture/Texture.h"

namespace {

using fuzz::Check;

// Twice the largest picture allowed, once decoded (4096 x 4096 x 4 bytes).
constexpr size_t LOADER_DECODE_LIMIT_MB = 128;
constexpr size_t LOADER_DECODE_LIMIT = LOADER_DECODE_LIMIT_MB << 20;

SDL_malloc_func g_decode_malloc;
SDL_calloc_func g_decode_calloc;
SDL_realloc_func g_decode_realloc;
SDL_free_func g_decode_free;

void CheckDecodeRequest(size_t count, size_t size) {
	if (count != 0 && size > LOADER_DECODE_LIMIT / count) {
		std::fprintf(stderr, "asked for %zu x %zu bytes at once, more than %zu MiB\n", count, size,
			LOADER_DECODE_LIMIT_MB);
		std::abort();
	}
}

void* LimitedMalloc(size_t size) {
	CheckDecodeRequest(1, size);
	return g_decode_malloc(size);
}

void* LimitedCalloc(size_t count, size_t size) {
	CheckDecodeRequest(count, size);
	return g_decode_calloc(count, size);
}

void* LimitedRealloc(void* memory, size_t size) {
	CheckDecodeRequest(1, size);
	return g_decode_realloc(memory, size);
}

// Memory the libraries took before goes back to the allocator that gave it:
// these only pass requests on.
void InstallDecodeLimit() {
	static const bool installed = [] {
		SDL_GetMemoryFunctions(&g_decode_malloc, &g_decode_calloc, &g_decode_realloc, &g_decode_free);
		return SDL_SetMemoryFunctions(LimitedMalloc, LimitedCalloc, LimitedRealloc, g_decode_free) == 0;
	}();
	Check(installed);
}

}  // namespace

// libFuzzer reads its options after this: the limit goes first, so that one
// given on the command line still holds.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
	static std::string limit = "-malloc_limit_mb=" + std::to_string(LOADER_DECODE_LIMIT_MB);
	static std::vector<char*> arguments;
	arguments.assign(*argv, *argv + *argc);
	arguments.insert(arguments.begin() + (arguments.empty() ? 0 : 1), limit.data());
	arguments.push_back(nullptr);
	*argc = static_cast<int>(arguments.size() - 1);
	*argv = arguments.data();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	if (size == 0) {
		return 0;
	}
	InstallDecodeLimit();
	// A copy of exactly the file's bytes, so that a read past them is caught.
	const std::vector<uint8_t> file(data + 1, data + size);
	if (data[0] & 1) {
		const std::unique_ptr<types::Sound> sound = loader::sound::WavDecoder::Decode(file.data(), file.size());
		if (sound) {
			// Whole 16-bit mono samples at 22050 Hz, from samples at no less
			// than the lowest rate, four times their bytes at most once
			// decoded (4-bit ADPCM).
			Check(sound->m_freq == 22050 && sound->m_channels == 1 && sound->m_buffer_size % 2 == 0);
			Check(sound->m_buffer_size <= file.size() * 8 * 22050 / loader::sound::WavDecoder::MIN_FREQ + 64);
		}
		return 0;
	}
	std::unique_ptr<types::texture::Texture> texture;
	try {
		texture = loader::texture::ImageDecoder::Decode(file.data(), file.size(), "fuzz", 0);
	} catch (const loader::texture::ImageDecoder::SizeMismatch&) {
		// A header walk that disagrees with its decoder bounds nothing: a
		// file that makes it misread a size by a little could as well make
		// it misread it by gigabytes.
		std::fprintf(stderr, "the decoder made a picture of another size than the header walk read\n");
		std::abort();
	} catch (const std::runtime_error&) {
		return 0;
	}
	const uint64_t width = texture->GetWidth();
	const uint64_t height = texture->GetHeight();
	Check(loader::texture::ImageHeader::IsAllowed(width, height));
	Check(texture->GetBitmapSize() == width * height * 4);
	return 0;
}
