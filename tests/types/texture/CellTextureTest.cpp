// A texture kept in cells: the cells that get pixels, composites that come
// out as they do on a whole texture, the refusals of blocks across cells and
// of whole-image work, the serialised form, and the hand-over of its pixels
// to the renderer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "support/ErrorOf.h"
#include "types/Buffer.h"
#include "types/Color.h"
#include "types/texture/CellTexture.h"
#include "types/texture/Texture.h"
#include "util/Perlin.h"
#include "util/random/Random.h"

namespace {

using types::texture::CellTexture;
using types::texture::Texture;
using namespace types::texture;

// A dense texture of pseudo-random pixels, some of them see-through.
std::unique_ptr<Texture> Noise(uint64_t w, uint64_t h, uint32_t seed) {
	auto texture = std::make_unique<Texture>("noise", w, h);
	uint32_t v = seed;
	for (uint64_t y = 0; y < h; y++) {
		for (uint64_t x = 0; x < w; x++) {
			v = v * 1664525u + 1013904223u;
			texture->SetPixel(x, y, (v >> 27) == 3 ? v & 0x00ffffffu : v | 0x01000000u);
		}
	}
	return texture;
}

std::vector<uint32_t> AllPixels(const Texture& texture) {
	std::vector<uint32_t> pixels(texture.GetWidth() * texture.GetHeight());
	texture.CopyPixels(0, 0, texture.GetWidth(), texture.GetHeight(), pixels.data());
	return pixels;
}

std::string RefusalOf(const std::function<void()>& f) {
	return test::ErrorOf(f);
}

TEST(CellTextureTest, CellsGetPixelsAtTheirFirstWrite) {
	CellTexture texture("cells", 32, 16, 8);
	EXPECT_EQ(texture.GetWidth(), 32u);
	EXPECT_EQ(texture.GetHeight(), 16u);
	EXPECT_EQ(texture.GetBitmapSize(), 32u * 16 * 4);
	EXPECT_EQ(texture.GetBitmap(), nullptr);
	EXPECT_FALSE(texture.IsEmpty());
	EXPECT_TRUE(texture.IsUploadedOnce());
	EXPECT_EQ(texture.GetUpdatedAreas(), (Texture::updated_areas_t{ { 0, 0, 32, 16 } }));
	// Reading gives zeros and makes nothing.
	EXPECT_EQ(texture.GetPixel(31, 15), 0u);
	EXPECT_EQ(texture.GetCellCount(), 0u);
	texture.SetPixel(9, 1, 0x11223344u);
	texture.SetPixelAlpha(10, 1, 0x80);
	EXPECT_EQ(texture.GetCellCount(), 1u);
	EXPECT_EQ(texture.GetPixel(9, 1), 0x11223344u);
	EXPECT_EQ(texture.GetPixel(10, 1), 0x80000000u);
	// Erasing a cell gives it pixels too; the area is inside the whole
	// update still pending, which is all the list holds.
	const uint64_t count = texture.GetUpdatedCount();
	texture.Erase(24, 8, 31, 15);
	EXPECT_EQ(texture.GetCellCount(), 2u);
	EXPECT_EQ(texture.GetUpdatedCount(), count + 1);
	EXPECT_EQ(texture.GetUpdatedAreas(), (Texture::updated_areas_t{ { 0, 0, 32, 16 } }));
	texture.ClearUpdatedAreas();
	texture.Erase(0, 0, 7, 7);
	EXPECT_EQ(texture.GetUpdatedAreas(), (Texture::updated_areas_t{ { 0, 0, 8, 8 } }));
	// Cleared, it gives every cell up, reads as zero again and goes up whole.
	texture.Clear();
	EXPECT_EQ(texture.GetCellCount(), 0u);
	EXPECT_EQ(texture.GetPixel(9, 1), 0u);
	EXPECT_EQ(texture.GetUpdatedCount(), count + 3);
	EXPECT_EQ(texture.GetUpdatedAreas(), (Texture::updated_areas_t{ { 0, 0, 32, 16 } }));
	texture.SetPixel(9, 1, 1);
	EXPECT_EQ(texture.GetCellCount(), 1u);

	// Sizes that are not whole cells are refused.
	EXPECT_THROW(CellTexture("bad", 30, 16, 8), std::runtime_error);
	EXPECT_THROW(CellTexture("bad", 32, 16, 0), std::runtime_error);
	EXPECT_TRUE(CellTexture("none", 0, 16, 8).IsEmpty());
}

// Every kind of copy the map's passes make, onto a whole texture and onto
// cells of the same pixels: the same pixels and the same draws.
TEST(CellTextureTest, CompositesComeOutAsOnAWholeTexture) {
	constexpr uint64_t kCell = 56;
	const auto source = Noise(4 * kCell, 2 * kCell, 7);
	Texture whole("whole", 5 * kCell, 4 * kCell);
	CellTexture cells("cells", 5 * kCell, 4 * kCell, kCell);
	// Some cells start with pixels, the rest empty.
	const auto start = Noise(5 * kCell, 4 * kCell, 9);
	for (uint64_t y = 0; y < 2 * kCell; y++) {
		for (uint64_t x = 0; x < 5 * kCell; x++) {
			if ((x / kCell + y / kCell) % 2 == 0) {
				whole.SetPixel(x, y, start->GetPixel(x, y));
				cells.SetPixel(x, y, start->GetPixel(x, y));
			}
		}
	}
	const struct {
		add_flag_t flags;
		float alpha;
	} copies[] = {
		{ 0, 1.0f }, { 0, 0.4f }, { 0x1, 1.0f }, { 0x20000000, 1.0f }, { 0x20000300, 1.0f }, { 0x04000001, 1.0f },
		{ 0x1c000001, 1.0f }, { 0x040064c1, 0.72f }, { 0x44000021, 1.0f }, { 0x40000041, 1.0f }, { 0x60000321, 1.0f },
		{ 0x02000013, 1.0f }, { 0x000000e3, 1.0f }, { 0x02020041, 0.318042f }, { 0x03480041, 0.999999f },
		{ 0x02b00081, 0.25f },
	};
	util::random::Random random_a(4321);
	util::random::Random random_b(4321);
	util::Perlin perlin_a(99);
	util::Perlin perlin_b(99);
	uint64_t n = 0;
	for (const auto& copy : copies) {
		for (uint8_t rotate = 0; rotate < 4; rotate++, n++) {
			const uint64_t dx = (n % 5) * kCell;
			const uint64_t dy = ((n / 5) % 4) * kCell;
			// From the source image, from another cell (as between layers)
			// and, now and then, within one cell.
			const uint64_t sx = ((n * 3) % 5) * kCell;
			const uint64_t sy = ((n * 7) % 4) * kCell;
			switch (n % 3) {
				case 0: {
					const uint64_t px = (n % 4) * kCell;
					const uint64_t py = (n % 2) * kCell;
					whole.AddFrom(source.get(), copy.flags, px, py, px + kCell - 1, py + kCell - 1, dx, dy, rotate,
						copy.alpha, &random_a, &perlin_a);
					cells.AddFrom(source.get(), copy.flags, px, py, px + kCell - 1, py + kCell - 1, dx, dy, rotate,
						copy.alpha, &random_b, &perlin_b);
					break;
				}
				case 1:
					whole.AddFrom(&whole, copy.flags, sx, sy, sx + kCell - 1, sy + kCell - 1, dx, dy, rotate,
						copy.alpha, &random_a, &perlin_a);
					cells.AddFrom(&cells, copy.flags, sx, sy, sx + kCell - 1, sy + kCell - 1, dx, dy, rotate,
						copy.alpha, &random_b, &perlin_b);
					break;
				default:
					whole.AddFrom(&whole, copy.flags, dx, dy, dx + kCell - 1, dy + kCell - 1, dx, dy, rotate,
						copy.alpha, &random_a, &perlin_a);
					cells.AddFrom(&cells, copy.flags, dx, dy, dx + kCell - 1, dy + kCell - 1, dx, dy, rotate,
						copy.alpha, &random_b, &perlin_b);
					break;
			}
		}
	}
	EXPECT_EQ(random_a.GetState(), random_b.GetState());
	EXPECT_TRUE(AllPixels(cells) == AllPixels(whole));
	// Out of a cell into a texture of its own, as a pass takes a tile's cell.
	Texture a("a", kCell, kCell);
	Texture b("b", kCell, kCell);
	a.AddFrom(&whole, 0x20000000, kCell, kCell, 2 * kCell - 1, 2 * kCell - 1, 0, 0, 1, 1.0f, &random_a, nullptr);
	b.AddFrom(&cells, 0x20000000, kCell, kCell, 2 * kCell - 1, 2 * kCell - 1, 0, 0, 1, 1.0f, &random_b, nullptr);
	EXPECT_TRUE(AllPixels(a) == AllPixels(b));
	// A copy within a cell that never had pixels reads what it writes, as
	// within a whole texture.
	CellTexture fresh("fresh", 2 * kCell, kCell, kCell);
	Texture blank("blank", 2 * kCell, kCell);
	fresh.AddFrom(&fresh, 0x20000000, 0, 0, kCell - 1, kCell - 1, 0, 0, 1, 0.5f, &random_b, nullptr);
	blank.AddFrom(&blank, 0x20000000, 0, 0, kCell - 1, kCell - 1, 0, 0, 1, 0.5f, &random_a, nullptr);
	EXPECT_TRUE(AllPixels(fresh) == AllPixels(blank));
	EXPECT_EQ(fresh.GetCellCount(), 1u);
}

TEST(CellTextureTest, BlocksAcrossCellsAndWholeImageWorkAreRefused) {
	CellTexture texture("cells", 32, 16, 8);
	const auto source = Noise(16, 16, 3);
	EXPECT_EQ(RefusalOf([&]() { texture.AddFrom(source.get(), 0, 0, 0, 7, 7, 4, 0); }),
		"cell texture cells: the block 8x8 at 4, 0 is not inside one cell");
	EXPECT_EQ(RefusalOf([&]() { texture.Erase(0, 0, 8, 0); }),
		"cell texture cells: the block 9x1 at 0, 0 is not inside one cell");
	EXPECT_EQ(RefusalOf([&]() { texture.Fill(6, 6, 9, 9, types::Color(1.0f, 0.0f, 0.0f)); }),
		"cell texture cells: the block 4x4 at 6, 6 is not inside one cell");
	// Nothing was written.
	EXPECT_EQ(texture.GetCellCount(), 0u);
	// Copies out of it may cross cells.
	texture.SetPixel(7, 0, 5);
	texture.SetPixel(8, 0, 6);
	uint32_t pair[2] = {};
	texture.CopyPixels(7, 0, 9, 1, pair);
	EXPECT_EQ(pair[0], 5u);
	EXPECT_EQ(pair[1], 6u);
	unsigned char* copy = texture.CopyBitmap(7, 0, 9, 1);
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(reinterpret_cast<uint32_t*>(copy)[1], 6u);
	std::free(copy);

	EXPECT_THROW(texture.Resize(8, 8), std::runtime_error);
	EXPECT_THROW(texture.Rotate(), std::runtime_error);
	EXPECT_THROW(texture.FlipV(), std::runtime_error);
	EXPECT_THROW(texture.SetAlpha(0.5f), std::runtime_error);
	EXPECT_THROW(texture.SetContrast(2.0f), std::runtime_error);
	Texture small("small", 32, 16);
	EXPECT_THROW(texture.RepaintFrom(&small, {}), std::runtime_error);
	EXPECT_THROW(texture.ColorizeFrom(&small, types::Color(), types::Color()), std::runtime_error);
	// As a source of whole-image work it has no bitmap to give.
	EXPECT_THROW(small.RepaintFrom(&texture, {}), std::runtime_error);
	EXPECT_EQ(texture.GetWidth(), 32u);
	EXPECT_EQ(texture.GetPixel(8, 0), 6u);
}

TEST(CellTextureTest, TheSerialisedFormIsAWholeTexturesForm) {
	Texture whole("same", 32, 16);
	CellTexture cells("same", 32, 16, 8);
	for (const auto& [x, y, v] : std::vector<std::tuple<uint64_t, uint64_t, uint32_t>>{
			 { 0, 0, 1 }, { 31, 15, 2 }, { 12, 9, 0xff00ff00u } }) {
		whole.SetPixel(x, y, v);
		cells.SetPixel(x, y, v);
	}
	whole.SetRegionMark(true);
	cells.SetRegionMark(true);
	const std::string form = whole.Serialize().ToString();
	EXPECT_TRUE(cells.Serialize().ToString() == form);

	// Read back, only cells with a pixel that is not 0 get pixels.
	CellTexture read("other", 32, 16, 8);
	types::Buffer buffer(form);
	read.Unserialize(buffer);
	EXPECT_EQ(read.GetFilename(), "same");
	EXPECT_TRUE(read.HasRegionMark());
	EXPECT_EQ(read.GetCellCount(), 3u);
	EXPECT_TRUE(AllPixels(read) == AllPixels(whole));
	EXPECT_TRUE(read.Serialize().ToString() == form);

	// Another size is refused as a whole texture refuses it, with the name
	// taken all the same and the pixels kept.
	Texture wider("wider", 40, 16);
	types::Buffer other(wider.Serialize());
	EXPECT_EQ(RefusalOf([&]() { read.Unserialize(other); }), "texture read width mismatch ( 40 != 32 )");
	EXPECT_EQ(read.GetFilename(), "wider");
	EXPECT_EQ(read.GetPixel(12, 9), 0xff00ff00u);
}

TEST(CellTextureTest, ScaledDownItGivesItsPixelsUp) {
	const auto noise = Noise(48, 32, 11);
	const auto fill = [&](CellTexture& cells) {
		for (uint64_t y = 0; y < 32; y++) {
			for (uint64_t x = 0; x < 48; x++) {
				// A column of cells stays without pixels.
				if (x / 8 != 2) {
					cells.SetPixel(x, y, noise->GetPixel(x, y));
				} else {
					noise->SetPixel(x, y, 0);
				}
			}
		}
	};
	for (const uint64_t scale : { 2u, 4u, 3u, 5u }) {
		SCOPED_TRACE(scale);
		CellTexture cells("terrain", 48, 32, 8, Texture::TF_MIPMAPS);
		fill(cells);
		const uint64_t w = (48 + scale - 1) / scale;
		const uint64_t h = (32 + scale - 1) / scale;
		std::vector<uint32_t> expected(w * h);
		Texture::ScaleDown(reinterpret_cast<const uint32_t*>(noise->GetBitmap()), 48, 48, 32, scale, expected.data(), w);

		const std::unique_ptr<Texture> scaled = cells.TakeScaled(scale);
		ASSERT_EQ(scaled->GetWidth(), w);
		ASSERT_EQ(scaled->GetHeight(), h);
		EXPECT_EQ(scaled->GetFilename(), "terrain");
		EXPECT_TRUE(scaled->HasFlag(Texture::TF_MIPMAPS));
		EXPECT_TRUE(AllPixels(*scaled) == expected);
		// In cells again where the scale divides them, with the empty
		// column left out.
		const auto* small = dynamic_cast<const CellTexture*>(scaled.get());
		EXPECT_EQ(small != nullptr, 8 % scale == 0);
		if (small) {
			EXPECT_EQ(small->GetCellSize(), 8 / scale);
			EXPECT_EQ(small->GetCellCount(), 5u * 4);
		}

		// The texture itself keeps nothing, and says so.
		EXPECT_TRUE(cells.IsReleased());
		EXPECT_EQ(cells.GetCellCount(), 0u);
		const std::string gone = "cell texture terrain: its pixels went to the renderer with its upload and are no "
								 "longer kept";
		EXPECT_EQ(RefusalOf([&]() { cells.GetPixel(0, 0); }), gone);
		EXPECT_EQ(RefusalOf([&]() { cells.SetPixel(0, 0, 1); }), gone);
		EXPECT_EQ(RefusalOf([&]() { cells.Serialize(); }), gone);
		EXPECT_EQ(RefusalOf([&]() { cells.TakeScaled(2); }), gone);
		EXPECT_EQ(RefusalOf([&]() { cells.Clear(); }), gone);
		EXPECT_EQ(RefusalOf([&]() { cells.FullUpdate(); }), gone);
		EXPECT_EQ(RefusalOf([&]() { cells.AddUpdatedArea({ 0, 0, 1, 1 }); }), gone);
		std::vector<uint32_t> row(48);
		EXPECT_EQ(RefusalOf([&]() { cells.CopyPixels(0, 0, 48, 1, row.data()); }), gone);
		EXPECT_EQ(cells.GetWidth(), 48u);
	}

	// Released without scaling, as after an upload at full size.
	CellTexture cells("terrain", 16, 8, 8);
	cells.SetPixel(0, 0, 1);
	cells.ReleasePixels();
	EXPECT_TRUE(cells.IsReleased());
	EXPECT_THROW(cells.GetPixel(0, 0), std::runtime_error);
	// A whole texture is never given up.
	Texture whole("whole", 4, 4);
	EXPECT_FALSE(whole.IsUploadedOnce());
	EXPECT_THROW(whole.TakeScaled(2), std::runtime_error);
}

TEST(CellTextureTest, ScaleDownTakesRoundedMeansOfBlocksCutAtTheEdges) {
	// 3 x 3 pixels by 2: blocks of 4, 2, 2 and 1 pixels.
	const uint32_t in[9] = {
		0x00000000u, 0x00000003u, 0x00000010u,
		0x00000001u, 0x00000001u, 0x00000011u,
		0x08000020u, 0x08000021u, 0xffffffffu,
	};
	uint32_t out[4] = {};
	Texture::ScaleDown(in, 3, 3, 3, 2, out, 2);
	// (0 + 3 + 1 + 1 + 2) / 4 rounds to 1; (16 + 17 + 1) / 2 = 17.
	EXPECT_EQ(out[0], 0x00000001u);
	EXPECT_EQ(out[1], 0x00000011u);
	EXPECT_EQ(out[2], 0x08000021u);
	EXPECT_EQ(out[3], 0xffffffffu);
}

}  // namespace
