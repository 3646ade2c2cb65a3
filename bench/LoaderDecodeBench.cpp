// What a small hostile picture or sound costs the texture and sound loaders'
// decoders: the time to decode or refuse it, and as "largest_MB" the largest
// block of memory asked for at once, by the engine (operator new) or by the
// image and audio libraries (through SDL's allocator). "refused" is 1 where
// the decoder refused the file.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "loader/sound/WavDecoder.h"
#include "loader/texture/ImageDecoder.h"
#include "synthinstall/Canvas.h"
#include "synthinstall/GifWriter.h"
#include "synthinstall/JpegWriter.h"
#include "types/Sound.h"
#include "types/texture/Texture.h"

namespace {

std::atomic<size_t> g_largest_request{ 0 };

// The benchmarks run on one thread.
void NoteRequest(size_t size) {
	if (size > g_largest_request.load(std::memory_order_relaxed)) {
		g_largest_request.store(size, std::memory_order_relaxed);
	}
}

}  // namespace

void* operator new(size_t size) {
	NoteRequest(size);
	if (void* p = std::malloc(size ? size : 1)) {
		return p;
	}
	throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
	std::free(p);
}

void operator delete(void* p, size_t) noexcept {
	std::free(p);
}

namespace {

SDL_malloc_func g_sdl_malloc;
SDL_calloc_func g_sdl_calloc;
SDL_realloc_func g_sdl_realloc;
SDL_free_func g_sdl_free;

void WatchSdlRequests() {
	static const bool installed = [] {
		SDL_GetMemoryFunctions(&g_sdl_malloc, &g_sdl_calloc, &g_sdl_realloc, &g_sdl_free);
		SDL_SetMemoryFunctions(
			[](size_t size) {
				NoteRequest(size);
				return g_sdl_malloc(size);
			},
			[](size_t count, size_t size) {
				NoteRequest(count * size);
				return g_sdl_calloc(count, size);
			},
			[](void* memory, size_t size) {
				NoteRequest(size);
				return g_sdl_realloc(memory, size);
			},
			g_sdl_free);
		return true;
	}();
	benchmark::DoNotOptimize(installed);
}

void Report(benchmark::State& state, bool refused) {
	state.counters["largest_MB"] = static_cast<double>(g_largest_request.load()) / (1 << 20);
	state.counters["refused"] = refused ? 1 : 0;
}

void Put32(std::vector<uint8_t>& bytes, uint32_t value) {
	for (int i = 0; i < 4; i++) {
		bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
	}
}

// 8-bit mono PCM of that many bytes at that rate, whose data chunk declares
// the given length.
std::vector<uint8_t> Wav(uint32_t rate, uint32_t samples, uint32_t declared) {
	std::vector<uint8_t> bytes = { 'R', 'I', 'F', 'F' };
	Put32(bytes, 36 + samples);
	for (const char c : std::string("WAVEfmt ")) {
		bytes.push_back(static_cast<uint8_t>(c));
	}
	Put32(bytes, 16);
	Put32(bytes, 1 | 1 << 16);  // PCM, mono
	Put32(bytes, rate);
	Put32(bytes, rate);
	Put32(bytes, 1 | 8 << 16);  // one byte a frame, 8 bits
	for (const char c : std::string("data")) {
		bytes.push_back(static_cast<uint8_t>(c));
	}
	Put32(bytes, declared);
	bytes.resize(bytes.size() + samples, 0x80);
	return bytes;
}

void DecodePicture(benchmark::State& state, const std::vector<uint8_t>& bytes) {
	WatchSdlRequests();
	g_largest_request = 0;
	bool refused = false;
	for (auto _ : state) {
		try {
			benchmark::DoNotOptimize(loader::texture::ImageDecoder::Decode(bytes.data(), bytes.size(), "bench", 0));
		} catch (const std::runtime_error&) {
			refused = true;
		}
	}
	Report(state, refused);
}

void DecodeSound(benchmark::State& state, const std::vector<uint8_t>& bytes) {
	WatchSdlRequests();
	g_largest_request = 0;
	bool refused = false;
	for (auto _ : state) {
		const std::unique_ptr<types::Sound> sound = loader::sound::WavDecoder::Decode(bytes.data(), bytes.size());
		refused = !sound;
		benchmark::DoNotOptimize(sound.get());
	}
	Report(state, refused);
}

// 46 bytes: a 1 x 1 image of LZW code size 13, which SDL2_image passed
// over, then one of 20,000 x 20,000 pixels.
void BM_GifAfterAPassedOverImage(benchmark::State& state) {
	DecodePicture(state, { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0xff, 0xff, 0, 0, 0, 0x2c, 0, 0, 0,
							 0, 1, 0, 1, 0, 0, 13, 0x2c, 0, 0, 0, 0, 0x20, 0x4e, 0x20, 0x4e, 0, 2, 2, 0x44, 1, 0, 0x3b });
}
BENCHMARK(BM_GifAfterAPassedOverImage)->Unit(benchmark::kMillisecond);

// 84 bytes: a graphic control extension whose first sub-block is empty, a
// 1 x 1 image, then one of 20,000 x 20,000 pixels that a reader taking the
// extension's first sub-block whatever its size finds instead.
void BM_GifBehindADecoy(benchmark::State& state) {
	std::vector<uint8_t> bytes = { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0xff, 0xff, 0, 0, 0, 0x21,
		0xf9, 0, 0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0x82 };
	bytes.resize(bytes.size() + 24, 0xff);
	for (const uint8_t b : { 2, 8, 0x44, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0x2c, 0, 0, 0, 0, 0x20, 0x4e, 0x20, 0x4e, 0, 2, 2,
			 0x44, 0x01, 0, 0x3b }) {
		bytes.push_back(b);
	}
	DecodePicture(state, bytes);
}
BENCHMARK(BM_GifBehindADecoy)->Unit(benchmark::kMillisecond);

// 1,024 x 1,024 pixels of noise in 256 colours, so that the LZW table fills
// up every few thousand pixels: the decoder's own speed.
void BM_OrdinaryGif(benchmark::State& state) {
	std::vector<synthinstall::Rgb> palette;
	for (int i = 0; i < 256; i++) {
		palette.push_back({ static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7) });
	}
	synthinstall::Canvas canvas(1024, 1024, palette[0]);
	uint32_t seed = 1;
	for (uint32_t y = 0; y < 1024; y++) {
		for (uint32_t x = 0; x < 1024; x++) {
			seed = seed * 1103515245u + 12345u;
			canvas.SetPixel(x, y, palette[(seed >> 16) & 255]);
		}
	}
	DecodePicture(state, synthinstall::EncodeGif({ { &canvas, true, false, {} } }, {}));
}
BENCHMARK(BM_OrdinaryGif)->Unit(benchmark::kMillisecond);

// A 2048 x 2048 progressive JPEG of that many scans, ten bytes each: 200 is
// the hostile file, 10 what an encoder writes.
void BM_ScansJpeg(benchmark::State& state) {
	DecodePicture(state, synthinstall::EncodeScansJpeg(2048, static_cast<uint32_t>(state.range(0))));
}
BENCHMARK(BM_ScansJpeg)->Arg(10)->Arg(32)->Arg(200)->Unit(benchmark::kMillisecond);

// 1,200 bytes of 8-bit mono samples at that rate, 1,244 bytes in all; at
// 1 Hz they are 20 minutes of sound.
void BM_WavAtRate(benchmark::State& state) {
	DecodeSound(state, Wav(static_cast<uint32_t>(state.range(0)), 1200, 1200));
}
BENCHMARK(BM_WavAtRate)->Arg(1)->Arg(4000)->Arg(22050)->Unit(benchmark::kMillisecond);

// 64 bytes whose data chunk declares 4 GiB.
void BM_WavDeclaringMoreThanItHolds(benchmark::State& state) {
	DecodeSound(state, Wav(22050, 20, 0xfffffff0u));
}
BENCHMARK(BM_WavDeclaringMoreThanItHolds)->Unit(benchmark::kMillisecond);

}  // namespace
