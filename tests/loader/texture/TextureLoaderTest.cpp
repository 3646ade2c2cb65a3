#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "loader/texture/ImageHeader.h"
#include "loader/texture/SDL2.h"
#include "resource/ResourceManager.h"
#include "support/ErrorOf.h"
#include "support/HostileGifs.h"
#include "support/InstalledEngine.h"
#include "synthinstall/Artwork.h"
#include "synthinstall/Canvas.h"
#include "synthinstall/JpegWriter.h"
#include "synthinstall/PcxWriter.h"
#include "types/Color.h"
#include "types/texture/LazyTexture.h"
#include "types/texture/Texture.h"

namespace {

using loader::texture::TextureLoader;
using synthinstall::Canvas;
using synthinstall::Rgb;
using types::texture::Texture;
using Colors = std::vector<Rgb>;

const Rgb MAGENTA{ 255, 0, 255 };
const Rgb PURPLE{ 100, 16, 156 };
const Rgb VIOLET{ 152, 24, 228 };
const Rgb CYAN{ 24, 184, 228 };
const Rgb GREY{ 124, 124, 124 };
const Rgb TERRAIN{ 125, 0, 128 };
const Rgb BLUE{ 0, 67, 255 };
const Rgb LILAC{ 155, 27, 231 };
const Rgb SKY{ 27, 187, 231 };
const Rgb BLACK{ 0, 0, 0 };
const Rgb TEAL{ 77, 156, 176 };
const Rgb HALF{ 253, 189, 118 };
// Close to key colours, but none of them.
const Rgb NEAR_MAGENTA{ 255, 0, 254 };
const Rgb NEAR_HALF{ 253, 189, 119 };
const Rgb WHITE{ 255, 255, 255 };

const Colors ALL_COLORS = { MAGENTA, PURPLE, VIOLET, CYAN, GREY, TERRAIN, BLUE, LILAC, SKY, BLACK, TEAL, HALF,
	NEAR_MAGENTA, NEAR_HALF, WHITE };

uint32_t Opaque(const Rgb& c) {
	return types::Color::RGB(c.r, c.g, c.b);
}

constexpr uint32_t HALF_REPLACEMENT = 0x7f000000;

bool Has(const Colors& colors, const Rgb& c) {
	for (const auto& color : colors) {
		if (color == c) {
			return true;
		}
	}
	return false;
}

// What a loaded image's pixels must be: key colours all zero, then the
// half-transparent key colour as (0, 0, 0, 127) where the image has one.
std::vector<uint32_t> Expected(const Canvas& canvas, const Colors& keys, bool half) {
	std::vector<uint32_t> result;
	for (uint32_t y = 0; y < canvas.GetHeight(); y++) {
		for (uint32_t x = 0; x < canvas.GetWidth(); x++) {
			const Rgb c = canvas.GetPixel(x, y);
			result.push_back(Has(keys, c) ? 0 : half && c == HALF ? HALF_REPLACEMENT : Opaque(c));
		}
	}
	return result;
}

std::vector<uint32_t> Pixels(const Texture* texture) {
	std::vector<uint32_t> result(texture->GetWidth() * texture->GetHeight());
	EXPECT_EQ(texture->GetBitmapSize(), result.size() * 4);
	if (!result.empty()) {
		std::memcpy(result.data(), texture->GetBitmap(), result.size() * 4);
	}
	return result;
}

// A small picture with every colour that matters here, each in a block of
// its own, so a region can pick colours by position.
Canvas Palette(uint32_t width = 15, uint32_t height = 4) {
	Canvas canvas(width, height, WHITE);
	for (uint32_t x = 0; x < width; x++) {
		for (uint32_t y = 0; y < height; y++) {
			canvas.SetPixel(x, y, ALL_COLORS[(x + y) % ALL_COLORS.size()]);
		}
	}
	return canvas;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
	std::filesystem::create_directories(std::filesystem::path(path).parent_path());
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class TextureLoaderTest : public ::testing::Test {
protected:
	// Replaces a file of the installation by a picture of the test's own.
	void Replace(const std::string& name, const Canvas& canvas) {
		WriteFile(m_engine.GetInstall().GetPath(name), synthinstall::EncodePcx(canvas));
	}

	size_t CountLoads() const {
		size_t count = 0;
		for (const auto& line : m_engine.Lines()) {
			count += line.find("> Loading texture \"") != std::string::npos;
		}
		return count;
	}

	test::InstalledEngine m_engine;
	// Built after the engine and gone before it, as in the program.
	std::unique_ptr<loader::texture::SDL2> m_loader = std::make_unique<loader::texture::SDL2>();
};

TEST_F(TextureLoaderTest, KeyColoursOfEveryResourceKind) {
	const struct {
		resource::resource_id_t id;
		Colors keys;
		bool half;
	} cases[] = {
		{ 1, {}, false },
		{ 2, { MAGENTA }, false },
		{ 3, { PURPLE }, false },
		{ 4, { VIOLET }, false },
		{ 5, { MAGENTA }, false },
		{ 6, { MAGENTA }, false },
		{ 7, { GREY, CYAN }, false },
		{ 8, { VIOLET, PURPLE, CYAN }, false },
		{ 9, { TERRAIN }, false },
		{ 10, { VIOLET, PURPLE, CYAN }, true },
		{ 11, { MAGENTA }, false },
		{ 12, { MAGENTA }, false },
		{ 13, { PURPLE }, false },
		{ 14, {}, false },
		{ 17, { MAGENTA }, false },
		{ 19, { MAGENTA }, false },
		{ 20, {}, false },
		{ 47, { BLUE, LILAC, SKY }, false },
		{ 48, { BLACK, LILAC, SKY }, false },
		{ 49, { MAGENTA, TEAL }, true },
		{ 55, { MAGENTA, TEAL }, true },
		{ 56, { PURPLE, TEAL }, true },
		{ 62, { PURPLE, TEAL }, true },
	};
	const Canvas canvas = Palette();
	for (const auto& c : cases) {
		SCOPED_TRACE("resource " + std::to_string(c.id));
		const std::string& name = m_engine.GetResourceManager()->GetFilename(c.id);
		if (!m_engine.GetInstall().GetInstall().HasFile(name)) {
			continue;
		}
		Replace(name, canvas);
		const Texture* texture = m_loader->GetTexture(c.id, 0);
		ASSERT_EQ(texture->GetWidth(), canvas.GetWidth());
		ASSERT_EQ(texture->GetHeight(), canvas.GetHeight());
		EXPECT_EQ(Pixels(texture), Expected(canvas, c.keys, c.half));
		EXPECT_EQ(texture->GetFilename(), m_engine.GetResourceManager()->GetPath(c.id));
	}
}

TEST_F(TextureLoaderTest, GeneratedImagesComeOutExactly) {
	// The generated pictures themselves, decoded from their PCX files.
	const Texture* interface = m_loader->GetTexture(2, 0);
	EXPECT_EQ(Pixels(interface), Expected(synthinstall::DrawPicture("interface.pcx"), { MAGENTA }, false));
	const Canvas terrain = synthinstall::DrawPicture("ter1.pcx");
	const auto expected = Expected(terrain, { VIOLET, PURPLE, CYAN }, true);
	ASSERT_NE(std::find(expected.begin(), expected.end(), HALF_REPLACEMENT), expected.end());
	EXPECT_EQ(Pixels(m_loader->GetTexture(10, 0)), expected);
}

TEST_F(TextureLoaderTest, EachImageIsLoadedOnce) {
	Texture* first = m_loader->GetTexture(2, Texture::TF_MIPMAPS);
	EXPECT_TRUE(first->HasFlag(Texture::TF_MIPMAPS));
	EXPECT_EQ(CountLoads(), 1u);
	EXPECT_TRUE(m_engine.Contains("<" + m_loader->GetFullName() + "> Loading texture \"" +
		m_engine.GetResourceManager()->GetPath(2) + "\""));
	// The flags of the first load stay.
	EXPECT_EQ(m_loader->GetTexture(2, 0), first);
	// The same resource by name, in any letter case, is the same image.
	EXPECT_EQ(m_loader->TryGetTextureByName("interface.pcx", 0), first);
	EXPECT_EQ(m_loader->TryGetTextureByName("Interface.PCX", 0), first);
	EXPECT_EQ(m_loader->GetTextureByName("INTERFACE.PCX", 0), first);
	EXPECT_EQ(CountLoads(), 1u);
}

TEST_F(TextureLoaderTest, PixelsDoNotDependOnWhichCallLoadedFirst) {
	Canvas canvas = Palette();
	Replace("ter1.pcx", canvas);
	// A region loads the whole image without the half-transparent
	// replacement; the image asked for as a whole still gets it.
	const Texture* region = m_loader->GetTextureRegion(10, 0, 0, 14, 3, 0, 1.0f, 0);
	EXPECT_EQ(Pixels(region), Expected(canvas, { VIOLET, PURPLE, CYAN }, false));
	const Texture* whole = m_loader->GetTexture(10, 0);
	EXPECT_EQ(Pixels(whole), Expected(canvas, { VIOLET, PURPLE, CYAN }, true));
	EXPECT_EQ(m_loader->GetTexture(10, 0), whole);
	EXPECT_EQ(m_loader->TryGetTextureByName("TER1.pcx", 0), whole);
	EXPECT_EQ(m_loader->GetTextureRegion(10, 0, 0, 14, 3, 0, 1.0f, 1), region);
}

TEST_F(TextureLoaderTest, FactionFolderColour) {
	const Canvas canvas = Palette();
	Replace("facs/fac001.pcx", canvas);
	Replace("facs/fac003.pcx", canvas);
	// Only the faction folder's colour, in any letter case of the folder.
	EXPECT_EQ(Pixels(m_loader->TryGetTextureByName("facs/fac001.pcx", 0)), Expected(canvas, { PURPLE }, false));
	EXPECT_EQ(Pixels(m_loader->TryGetTextureByName("FACS/fac003.pcx", 0)), Expected(canvas, { PURPLE }, false));
	EXPECT_EQ(m_loader->TryGetTextureByName("Facs/FAC001.pcx", 0), m_loader->TryGetTextureByName("facs/fac001.pcx", 0));

	// A file elsewhere gets no colour afterwards.
	const std::string other = m_engine.GetDataDirectory().Join("default/other.pcx");
	WriteFile(other, synthinstall::EncodePcx(canvas));
	EXPECT_EQ(Pixels(m_loader->TryGetTextureByName("other.pcx", 0)), Expected(canvas, {}, false));

	// The folder name alone is no image.
	EXPECT_EQ(m_loader->TryGetTextureByName("facs/", 0), nullptr);
}

TEST_F(TextureLoaderTest, PixelsReadWithoutKeepingTheImage) {
	// A faction image, as the faction manager reads its colours from one.
	const std::string name = m_engine.GetResourceManager()->GetFilename(49);
	const Canvas canvas = Palette();
	Replace(name, canvas);
	const auto expected = Expected(canvas, { MAGENTA, TEAL }, true);
	const uint64_t w = canvas.GetWidth();
	const std::vector<std::pair<uint64_t, uint64_t>> positions = { { 0, 0 }, { 3, 1 }, { w - 1, 2 } };
	const std::vector<uint32_t> pixels = { expected[0], expected[w + 3], expected[2 * w + w - 1] };
	// With the key colours a load by name gets; read again, the image is
	// decoded again, as it was not kept.
	EXPECT_EQ(m_loader->TryReadPixels(name, positions), pixels);
	EXPECT_EQ(m_loader->TryReadPixels(name, positions), pixels);
	EXPECT_EQ(CountLoads(), 2u);
	// A cached image serves, and stays cached.
	const Texture* whole = m_loader->TryGetTextureByName(name, 0);
	EXPECT_EQ(m_loader->TryReadPixels(name, positions), pixels);
	EXPECT_EQ(m_loader->TryGetTextureByName(name, 0), whole);
	EXPECT_EQ(CountLoads(), 3u);
	// Nothing for a name that does not resolve or a position past the image.
	EXPECT_EQ(m_loader->TryReadPixels("missing.pcx", positions), std::nullopt);
	EXPECT_EQ(m_loader->TryReadPixels(name, { { w, 0 } }), std::nullopt);
	EXPECT_EQ(m_loader->TryReadPixels(name, { { 0, canvas.GetHeight() } }), std::nullopt);
	EXPECT_EQ(m_loader->TryReadPixels(name, {}), std::vector<uint32_t>{});
}

TEST_F(TextureLoaderTest, NamesThatDoNotResolve) {
	EXPECT_EQ(m_loader->TryGetTextureByName("missing.pcx", 0), nullptr);
	EXPECT_TRUE(m_engine.Contains(
		"<" + m_engine.GetResourceManager()->GetFullName() + "> Failed to resolve resource \"missing.pcx\""));
	EXPECT_EQ(test::ErrorOf([&]() { m_loader->GetTextureByName("Missing File.PCX", 0); }),
		"could not load texture: Missing File.PCX");
	EXPECT_EQ(test::ErrorOf([&]() { m_loader->GetTextureByName("../secret.pcx", 0); }),
		"could not load texture: ../secret.pcx");
	EXPECT_THROW(m_loader->GetTexture(0, 0), std::out_of_range);
	EXPECT_THROW(m_loader->GetTexture(74, 0), std::out_of_range);
	EXPECT_THROW(m_loader->GetTextureRegion(74, 0, 0, 1, 1, 0, 1.0f, 0), std::out_of_range);
	EXPECT_EQ(CountLoads(), 0u);
}

TEST_F(TextureLoaderTest, UndecodableAndMissingFilesCacheNothing) {
	const std::string path = m_engine.GetResourceManager()->GetPath(2);
	const Canvas canvas = Palette();
	const std::vector<uint8_t> pcx = synthinstall::EncodePcx(canvas);
	// Empty, not an image, and a PCX header without its pixels.
	for (const std::vector<uint8_t>& bytes :
		{ std::vector<uint8_t>{}, std::vector<uint8_t>{ 'n', 'o', 't' }, std::vector<uint8_t>(pcx.begin(), pcx.begin() + 40) }) {
		WriteFile(path, bytes);
		EXPECT_EQ(test::ErrorOf([&]() { m_loader->GetTexture(2, 0); }), "could not decode image: " + path);
		EXPECT_EQ(test::ErrorOf([&]() { m_loader->GetTextureRegion(2, 0, 0, 1, 1, 0, 1.0f, 0); }),
			"could not decode image: " + path);
	}
	std::filesystem::remove(path);
	EXPECT_EQ(test::ErrorOf([&]() { m_loader->GetTexture(2, 0); }), "file \"" + path + "\" does not exist or is not a file");

	// The failed loads left no transparency settings behind for the next
	// one, and nothing was kept: the repaired file loads.
	WriteFile(m_engine.GetDataDirectory().Join("default/other.pcx"), synthinstall::EncodePcx(canvas));
	EXPECT_EQ(Pixels(m_loader->TryGetTextureByName("other.pcx", 0)), Expected(canvas, {}, false));
	Replace("interface.pcx", canvas);
	EXPECT_EQ(Pixels(m_loader->GetTexture(2, 0)), Expected(canvas, { MAGENTA }, false));
}

// The canvas written in another format through SDL's own writers.
std::vector<uint8_t> Encode(const Canvas& canvas, const std::string& format) {
	SDL_Surface* surface =
		SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(canvas.GetWidth()), static_cast<int>(canvas.GetHeight()), 32,
			SDL_PIXELFORMAT_ABGR8888);
	for (uint32_t y = 0; y < canvas.GetHeight(); y++) {
		for (uint32_t x = 0; x < canvas.GetWidth(); x++) {
			const Rgb c = canvas.GetPixel(x, y);
			static_cast<uint32_t*>(surface->pixels)[y * static_cast<uint32_t>(surface->pitch) / 4 + x] = Opaque(c);
		}
	}
	std::vector<uint8_t> bytes(1 << 20);
	SDL_RWops* out = SDL_RWFromMem(bytes.data(), static_cast<int>(bytes.size()));
	const int result = format == "png" ? IMG_SavePNG_RW(surface, out, 0) :
		format == "jpg"                 ? IMG_SaveJPG_RW(surface, out, 0, 95) :
										  SDL_SaveBMP_RW(surface, out, 0);
	EXPECT_EQ(result, 0) << SDL_GetError();
	bytes.resize(static_cast<size_t>(SDL_RWtell(out)));
	SDL_RWclose(out);
	SDL_FreeSurface(surface);
	return bytes;
}

void Put16(std::vector<uint8_t>& bytes, size_t at, uint32_t value, bool big_endian) {
	bytes[at + (big_endian ? 1 : 0)] = static_cast<uint8_t>(value);
	bytes[at + (big_endian ? 0 : 1)] = static_cast<uint8_t>(value >> 8);
}

// Where a JPEG's baseline frame header keeps its height.
size_t JpegFrame(const std::vector<uint8_t>& bytes) {
	for (size_t i = 0; i + 1 < bytes.size(); i++) {
		if (bytes[i] == 0xff && bytes[i + 1] == 0xc0) {
			return i + 5;
		}
	}
	ADD_FAILURE() << "no frame header";
	return 0;
}

TEST_F(TextureLoaderTest, PicturesAreDecodedOnlyUpToABoundedSize) {
	const std::string path = m_engine.GetResourceManager()->GetPath(2);
	const Canvas canvas = Palette(12, 5);
	// One white pixel; its size at bytes 32 and 34, after a colour table and
	// an extension.
	const std::vector<uint8_t> gif = { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0xff, 0xff, 0, 0, 0,
		0x21, 0xf9, 4, 0, 0, 0, 0, 0, 0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3b };
	const std::vector<uint8_t> jpg = Encode(canvas, "jpg");
	// Each format, then where it keeps its width and height and in which
	// byte order.
	const struct {
		std::string name;
		std::vector<uint8_t> bytes;
		uint64_t width;
		uint64_t height;
		size_t width_at;
		size_t height_at;
		bool big_endian;
	} cases[] = {
		{ "pcx", synthinstall::EncodePcx(canvas), 12, 5, 8, 10, false },
		{ "png", Encode(canvas, "png"), 12, 5, 18, 22, true },
		{ "bmp", Encode(canvas, "bmp"), 12, 5, 18, 22, false },
		{ "gif", gif, 1, 1, 32, 34, false },
		{ "jpg", jpg, 12, 5, JpegFrame(jpg) + 2, JpegFrame(jpg), true },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		auto loader = std::make_unique<loader::texture::SDL2>();
		WriteFile(path, c.bytes);
		const Texture* texture = loader->GetTexture(2, 0);
		EXPECT_EQ(texture->GetWidth(), c.width);
		EXPECT_EQ(texture->GetHeight(), c.height);
		if (c.name != "jpg") {
			EXPECT_EQ(Pixels(texture), c.name == "gif" ? std::vector<uint32_t>{ 0xffffffffu } : Expected(canvas, { MAGENTA }, false));
		}
		// A few bytes more or less than the picture would need: refused
		// before the decoder takes memory for 65,535 pixels a side.
		for (const bool wide : { true, false }) {
			std::vector<uint8_t> bytes = c.bytes;
			const uint32_t declared = c.name == "pcx" ? 65534 : 65535;
			Put16(bytes, wide ? c.width_at : c.height_at, declared, c.big_endian);
			WriteFile(path, bytes);
			loader = std::make_unique<loader::texture::SDL2>();
			EXPECT_EQ(test::ErrorOf([&]() { loader->GetTexture(2, 0); }), "could not decode image: " + path);
		}
	}

	// A TGA is not decoded, though SDL2_image has a reader for it: the
	// format has no signature, so a load by content, as the loader's, never
	// recognises it, and its size is never read. A 2 x 2 picture of four
	// colours (uncompressed, 32 bits, top row first)...
	std::vector<uint8_t> tga(18, 0);
	tga[2] = 2;
	tga[12] = 2;
	tga[14] = 2;
	tga[16] = 32;
	tga[17] = 0x28;
	for (const uint32_t bgra : { 0xff0000ffu, 0xff00ff00u, 0xffff0000u, 0xffffffffu }) {
		for (int shift = 0; shift < 32; shift += 8) {
			tga.push_back(static_cast<uint8_t>(bgra >> shift));
		}
	}
	// ...which SDL2_image's own TGA reader takes when told the format, and
	// which its load by content does not know either.
	{
		SDL_Surface* surface =
			IMG_LoadTyped_RW(SDL_RWFromConstMem(tga.data(), static_cast<int>(tga.size())), 1, "TGA");
		ASSERT_NE(surface, nullptr) << IMG_GetError();
		EXPECT_EQ(surface->w, 2);
		EXPECT_EQ(surface->h, 2);
		SDL_FreeSurface(surface);
		surface = IMG_Load_RW(SDL_RWFromConstMem(tga.data(), static_cast<int>(tga.size())), 1);
		EXPECT_EQ(surface, nullptr);
		SDL_FreeSurface(surface);
	}
	auto tga_loader = std::make_unique<loader::texture::SDL2>();
	WriteFile(path, tga);
	EXPECT_EQ(test::ErrorOf([&]() { tga_loader->GetTexture(2, 0); }), "could not decode image: " + path);
	// One that declares 65,535 pixels a side is refused alike, undecoded.
	Put16(tga, 12, 65535, false);
	Put16(tga, 14, 65535, false);
	WriteFile(path, tga);
	EXPECT_EQ(test::ErrorOf([&]() { tga_loader->GetTexture(2, 0); }), "could not decode image: " + path);
	// Nothing of it was kept: the same loader reads a picture it knows there.
	WriteFile(path, synthinstall::EncodePcx(canvas));
	EXPECT_EQ(Pixels(tga_loader->GetTexture(2, 0)), Expected(canvas, { MAGENTA }, false));

	// At the limit a picture decodes; one pixel past it, it does not.
	WriteFile(path, synthinstall::EncodePcx(Canvas(8192, 1, WHITE)));
	EXPECT_EQ(m_loader->GetTexture(2, 0)->GetWidth(), 8192u);
	m_loader = std::make_unique<loader::texture::SDL2>();
	WriteFile(path, synthinstall::EncodePcx(Canvas(8193, 1, WHITE)));
	EXPECT_EQ(test::ErrorOf([&]() { m_loader->GetTexture(2, 0); }), "could not decode image: " + path);
}

// A GIF whose first image has a code size of 13, which no encoder writes,
// then an image of that size, whose data only sets its first pixel to the
// table's white. SDL2_image passed over the first and took the second.
std::vector<uint8_t> GifAfterAnImageOfCodeSize13(uint16_t width, uint16_t height) {
	std::vector<uint8_t> bytes = { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0xff, 0xff, 0, 0, 0,
		0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 13, 0x2c, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 0x44, 1, 0, 0x3b };
	Put16(bytes, 35, width, false);
	Put16(bytes, 37, height, false);
	return bytes;
}

TEST_F(TextureLoaderTest, PicturesThatCostFarMoreThanTheirBytesAreRefused) {
	const std::string path = m_engine.GetResourceManager()->GetPath(2);
	const std::vector<uint8_t> hostile_gif = GifAfterAnImageOfCodeSize13(20000, 20000);
	ASSERT_EQ(hostile_gif.size(), 46u);
	const struct {
		std::string name;
		std::vector<uint8_t> bytes;
	} cases[] = {
		// 1 x 1 by its first image; the second 1.6 GB once decoded and
		// converted.
		{ "gif whose first image has a code size of 13", hostile_gif },
		{ "gif whose first image has a code size of 13, before a small one", GifAfterAnImageOfCodeSize13(3, 2) },
		// Each scan walks the whole picture again.
		{ "jpeg of too many scans", synthinstall::EncodeScansJpeg(16, loader::texture::ImageHeader::MAX_JPEG_SCANS + 1) },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		WriteFile(path, c.bytes);
		m_loader = std::make_unique<loader::texture::SDL2>();
		EXPECT_EQ(test::ErrorOf([&]() { m_loader->GetTexture(2, 0); }), "could not decode image: " + path);
	}

	// One of as many scans as may be.
	WriteFile(path, synthinstall::EncodeScansJpeg(16, loader::texture::ImageHeader::MAX_JPEG_SCANS));
	m_loader = std::make_unique<loader::texture::SDL2>();
	EXPECT_EQ(m_loader->GetTexture(2, 0)->GetWidth(), 16u);
}

TEST_F(TextureLoaderTest, GifWhoseTableWouldRunInARingIsRefused) {
	// 4 x 4 pixels, code size 2. Its codes, of 3 bits and then 4: clear, 7
	// (past the table's first free entry, 6), 6 and 0 link entries 6 and 7
	// to each other; 6 then walks them, and the decoder would push their
	// bytes past its stack and over the heap.
	const std::vector<uint8_t> gif = { 'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0x81, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff,
		0, 0, 0xff, 0xff, 0, 0, 0x2c, 0, 0, 0, 0, 4, 0, 4, 0, 0, 2, 3, 0xbc, 0x61, 0x05, 0, 0x3b };
	const std::string path = m_engine.GetResourceManager()->GetPath(2);
	WriteFile(path, gif);
	EXPECT_EQ(test::ErrorOf([&]() { m_loader->GetTexture(2, 0); }), "could not decode image: " + path);
}

// Pictures a mod brings, found and decoded as the program does: a GIF's
// first image is its picture, and one the loader must not take is refused
// with the error naming the file.
TEST(TextureLoaderModTest, AModsGifIsItsFirstImage) {
	const test::InstalledEngine engine(synthinstall::Layout::GOG_STEAM, synthinstall::LetterCase::AS_IS, { "pictures" });
	const std::string mod = engine.GetDataDirectory().Join("mods/pictures/");
	loader::texture::SDL2 loader;
	const struct {
		std::string file;
		std::vector<uint8_t> bytes;
		bool decoded;
	} cases[] = {
		{ "large behind a decoy.gif", test::GifOfWhiteAndBlack(test::JoinGifParts({ test::GifDecoy(), test::GifOfALargeImage() })),
			true },
		{ "ring behind a decoy.gif", test::GifOfWhiteAndBlack(test::JoinGifParts({ test::GifDecoy(), test::GifOfCodesInARing() })),
			true },
		// 1.6 GB once decoded and converted, and a table linked in a ring.
		{ "large.gif", test::GifOfWhiteAndBlack(test::GifOfALargeImage()), false },
		{ "ring.gif", test::GifOfWhiteAndBlack(test::GifOfCodesInARing()), false },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.file);
		ASSERT_LT(c.bytes.size(), 100u);
		WriteFile(mod + c.file, c.bytes);
		const std::string path = engine.GetResourceManager()->TryResolveName(c.file);
		ASSERT_EQ(path.rfind(mod, 0), 0u) << path;
		if (!c.decoded) {
			EXPECT_EQ(test::ErrorOf([&]() { loader.TryGetTextureByName(c.file, 0); }), "could not decode image: " + path);
			continue;
		}
		const Texture* texture = loader.TryGetTextureByName(c.file, 0);
		ASSERT_NE(texture, nullptr);
		EXPECT_EQ(texture->GetFilename(), path);
		EXPECT_EQ(Pixels(texture), std::vector<uint32_t>{ 0xffffffffu });
	}
}

TEST_F(TextureLoaderTest, RegionNameSizeAndCache) {
	const std::string& path = m_engine.GetResourceManager()->GetPath(9);
	Texture* region = m_loader->GetTextureRegion(9, 1, 571, 56, 626, 0, 1.0f, 0);
	EXPECT_EQ(region->GetWidth(), 56u);
	EXPECT_EQ(region->GetHeight(), 56u);
	EXPECT_EQ(region->GetFilename(), path + ":1:571:56:626:0:1.000000");
	EXPECT_EQ(region->GetFlags(), 0u);
	EXPECT_FALSE(region->HasRegionMark());
	// Texture flags are no part of the region.
	EXPECT_EQ(m_loader->GetTextureRegion(9, 1, 571, 56, 626, 0, 1.0f, Texture::TF_MIPMAPS), region);
	EXPECT_EQ(CountLoads(), 1u);

	// The pixels are those of the whole image's rectangle.
	const Texture* image = m_loader->GetTexture(9, 0);
	for (uint64_t y = 0; y < 56; y++) {
		for (uint64_t x = 0; x < 56; x++) {
			ASSERT_EQ(region->GetPixel(x, y), image->GetPixel(x + 1, y + 571)) << x << "," << y;
		}
	}
	EXPECT_EQ(m_loader->GetTextureRegion(9, 1, 571, 56, 626, 0, 0.5f, 0)->GetFilename(),
		path + ":1:571:56:626:0:0.500000");
	EXPECT_EQ(m_loader->GetTextureRegion(9, 0, 0, 0, 0, 0, 1.0f, 0)->GetWidth(), 1u);
}

TEST_F(TextureLoaderTest, RegionFlags) {
	// An 11 × 22 picture whose pixel (x, y) has red 10 x, green 10 y and blue
	// 100; one magenta pixel and one that contrast turns magenta.
	Canvas canvas(11, 22, WHITE);
	for (uint32_t y = 0; y < 22; y++) {
		for (uint32_t x = 0; x < 11; x++) {
			canvas.SetPixel(x, y, { static_cast<uint8_t>(10 * x), static_cast<uint8_t>(10 * y), 100 });
		}
	}
	canvas.SetPixel(3, 4, MAGENTA);
	canvas.SetPixel(5, 6, { 128, 0, 128 });
	Replace("interface.pcx", canvas);
	const auto source = [&](uint64_t x, uint64_t y) {
		const Rgb c = canvas.GetPixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
		return c == MAGENTA ? 0 : Opaque(c);
	};
	const auto rgba = [](uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; };
	const auto channel = [](uint32_t value, int index) { return value >> (8 * index) & 0xff; };

	// Region (1, 2)-(10, 21) is 10 × 20.
	const struct {
		uint8_t flags;
		float factor;
		uint64_t width, height;
		std::function<uint32_t(uint64_t, uint64_t)> pixel;
	} cases[] = {
		{ 0, 1.0f, 10, 20, [&](uint64_t x, uint64_t y) { return source(x + 1, y + 2); } },
		// Bits without an effect.
		{ 4 | 64 | 128, 1.0f, 10, 20, [&](uint64_t x, uint64_t y) { return source(x + 1, y + 2); } },
		{ 1, 1.0f, 20, 10, [&](uint64_t x, uint64_t y) { return source(y + 1, x + 2); } },
		{ 2, 1.0f, 10, 20, [&](uint64_t x, uint64_t y) { return source(x + 1, 21 - y); } },
		{ 1 | 2, 1.0f, 20, 10, [&](uint64_t x, uint64_t y) { return source(9 - y + 1, x + 2); } },
		{ 8, 1.0f, 10, 20, [&](uint64_t x, uint64_t y) { return source(x + 1, y + 2); } },
		// Alpha reaches the pixels that were made transparent too.
		{ 16, 0.5f, 10, 20,
			[&](uint64_t x, uint64_t y) { return (source(x + 1, y + 2) & 0xffffff) | 127u << 24; } },
		// Contrast caps at 255, and a pixel it turns into the key colour is
		// made transparent afterwards.
		{ 32, 2.0f, 10, 20,
			[&](uint64_t x, uint64_t y) {
				const uint32_t p = source(x + 1, y + 2);
				const auto scale = [&](int i) { return std::min(channel(p, i) * 2, 255u); };
				const uint32_t result = rgba(scale(0), scale(1), scale(2), channel(p, 3));
				return result == Opaque(MAGENTA) ? 0 : result;
			} },
	};
	const std::string& path = m_engine.GetResourceManager()->GetPath(2);
	for (const auto& c : cases) {
		SCOPED_TRACE("flags " + std::to_string(c.flags));
		const Texture* region = m_loader->GetTextureRegion(2, 1, 2, 10, 21, c.flags, c.factor, 0);
		ASSERT_EQ(region->GetWidth(), c.width);
		ASSERT_EQ(region->GetHeight(), c.height);
		EXPECT_EQ(region->HasRegionMark(), (c.flags & 8) != 0);
		char factor[32];
		std::snprintf(factor, sizeof(factor), "%f", static_cast<double>(c.factor));
		EXPECT_EQ(region->GetFilename(), path + ":1:2:10:21:" + std::to_string(c.flags) + ":" + factor);
		for (uint64_t y = 0; y < c.height; y++) {
			for (uint64_t x = 0; x < c.width; x++) {
				ASSERT_EQ(region->GetPixel(x, y), c.pixel(x, y)) << x << "," << y;
			}
		}
	}
	// The pixel that contrast turns magenta is in the region: (5, 6) is at
	// (4, 4) of it.
	EXPECT_EQ(m_loader->GetTextureRegion(2, 1, 2, 10, 21, 32, 2.0f, 0)->GetPixel(4, 4), 0u);
}

TEST_F(TextureLoaderTest, RegionsOutsideTheImageAreRefused) {
	Replace("interface.pcx", Palette(15, 4));
	const struct {
		uint64_t x1, y1, x2, y2;
	} cases[] = {
		{ 0, 0, 15, 3 },
		{ 0, 0, 14, 4 },
		{ 15, 0, 15, 0 },
		{ 3, 0, 2, 3 },
		{ 0, 3, 14, 2 },
		{ 0, 0, UINT64_MAX, 3 },
		{ UINT64_MAX, 0, 0, 3 },
	};
	const std::string& path = m_engine.GetResourceManager()->GetPath(2);
	for (const auto& c : cases) {
		const std::string name = path + ":" + std::to_string(c.x1) + ":" + std::to_string(c.y1) + ":" +
			std::to_string(c.x2) + ":" + std::to_string(c.y2) + ":0:1.000000";
		const std::string message = "texture region " + name + " is not inside the image (15x4)";
		EXPECT_EQ(test::ErrorOf([&]() { m_loader->GetTextureRegion(2, c.x1, c.y1, c.x2, c.y2, 0, 1.0f, 0); }), message);
		// Refused again: nothing was cached.
		EXPECT_EQ(test::ErrorOf([&]() { m_loader->GetTextureRegion(2, c.x1, c.y1, c.x2, c.y2, 0, 1.0f, 0); }), message);
	}
	EXPECT_EQ(m_loader->GetTextureRegion(2, 0, 0, 14, 3, 0, 1.0f, 0)->GetWidth(), 15u);
}

TEST_F(TextureLoaderTest, ColourTextures) {
	const types::Color red(1.0f, 0.0f, 0.0f, 1.0f);
	Texture* texture = m_loader->GetColorTexture(red);
	EXPECT_EQ(texture->GetFilename(), "FromColor");
	EXPECT_EQ(texture->GetWidth(), 1u);
	EXPECT_EQ(texture->GetHeight(), 1u);
	EXPECT_EQ(texture->GetPixel(0, 0), red.GetRGBA());
	// Channels that give the same bytes share the texture.
	EXPECT_EQ(m_loader->GetColorTexture(types::Color(1.0f, 0.003f, 0.0f, 1.0f)), texture);
	EXPECT_NE(m_loader->GetColorTexture(types::Color(1.0f, 0.0f, 0.0f, 0.5f)), texture);
}

TEST_F(TextureLoaderTest, LazyTextures) {
	types::texture::LazyTexture* lazy = m_loader->GetLazyTexture("interface.pcx", Texture::TF_MIPMAPS);
	EXPECT_EQ(lazy->GetFilename(), "interface.pcx");
	EXPECT_EQ(m_loader->GetLazyTexture("interface.pcx", 0), lazy);
	EXPECT_EQ(CountLoads(), 0u);
	Texture* texture = lazy->Get();
	ASSERT_NE(texture, nullptr);
	EXPECT_TRUE(texture->HasFlag(Texture::TF_MIPMAPS));
	EXPECT_EQ(m_loader->GetTexture(2, 0), texture);

	types::texture::LazyTexture* missing = m_loader->GetLazyTexture("missing.pcx", 0);
	EXPECT_NE(missing, lazy);
	EXPECT_EQ(missing->Get(), nullptr);
}

TEST_F(TextureLoaderTest, Names) {
	EXPECT_EQ(m_loader->GetNamespace(), "Loader::TextureLoader::SDL2::");
	EXPECT_EQ(m_loader->GetClassName(), "SDL2");
}

TEST_F(TextureLoaderTest, TwoThreadsLoadingAtOnce) {
	const Canvas canvas = Palette(64, 64);
	for (const char* name : { "interface.pcx", "ter1.pcx", "gaians.pcx", "facs/fac001.pcx", "units.pcx" }) {
		Replace(name, canvas);
	}
	const auto interface = Expected(canvas, { MAGENTA }, false);
	const auto terrain = Expected(canvas, { VIOLET, PURPLE, CYAN }, true);
	const auto terrain_region = Expected(canvas, { VIOLET, PURPLE, CYAN }, false);
	const auto faction = Expected(canvas, { MAGENTA, TEAL }, true);
	const auto folder = Expected(canvas, { PURPLE }, false);
	const auto units = Expected(canvas, { VIOLET, PURPLE, CYAN }, false);

	for (int round = 0; round < 8; round++) {
		m_loader = std::make_unique<loader::texture::SDL2>();
		std::atomic<int> ready{ 0 };
		std::vector<Texture*> seen[2];
		const auto wait = [&]() {
			ready++;
			while (ready.load() < 2) {
			}
		};
		// The game thread's terrain and the main thread's interface and
		// faction images, each with settings of its own.
		std::thread game([&]() {
			wait();
			for (int i = 0; i < 3; i++) {
				seen[0].push_back(m_loader->GetTextureRegion(10, 0, 0, 63, 63, 0, 1.0f, 0));
				seen[0].push_back(m_loader->GetTexture(10, 0));
				seen[0].push_back(m_loader->GetTexture(8, 0));
			}
		});
		std::thread ui([&]() {
			wait();
			for (int i = 0; i < 3; i++) {
				seen[1].push_back(m_loader->TryGetTextureByName("facs/fac001.pcx", 0));
				seen[1].push_back(m_loader->GetTexture(2, 0));
				seen[1].push_back(m_loader->GetTextureByName("gaians.pcx", 0));
				seen[1].push_back(m_loader->GetTexture(8, 0));
				m_loader->GetColorTexture(types::Color(0.0f, 0.0f, 1.0f, 1.0f));
				m_loader->GetLazyTexture("units.pcx", 0);
			}
		});
		game.join();
		ui.join();
		for (int i = 0; i < 3; i++) {
			ASSERT_EQ(seen[0][3 * i], seen[0][0]);
			ASSERT_EQ(seen[0][3 * i + 1], seen[0][1]);
			ASSERT_EQ(seen[1][4 * i + 1], seen[1][1]);
		}
		EXPECT_EQ(Pixels(seen[0][0]), terrain_region);
		EXPECT_EQ(Pixels(seen[0][1]), terrain);
		EXPECT_EQ(Pixels(seen[0][2]), units);
		EXPECT_EQ(seen[1][3], seen[0][2]);
		EXPECT_EQ(Pixels(seen[1][0]), folder);
		EXPECT_EQ(Pixels(seen[1][1]), interface);
		EXPECT_EQ(Pixels(seen[1][2]), faction);
	}
}

}  // namespace
