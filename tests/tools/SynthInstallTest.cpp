/*
 * Checks a synthetic game installation by its contents and by its file names. The fixture's tests
 * share one installation in the GOG_STEAM layout: some read its files back from disk and decode
 * them with SDL_image, SDL or FreeType, others look only at the canvases that DrawPicture returns.
 * The picture test joins the two, holding the decoded file against a freshly drawn canvas. The
 * layout tests need no shared state; they build their own installation for a layout and letter
 * case and compare names with paths.
 */
#include <SDL.h>
#include <SDL_image.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/SyntheticInstall.h"
#include "synthinstall/Artwork.h"
#include "synthinstall/Canvas.h"

namespace {

using synthinstall::FileKind;
using synthinstall::Layout;
using synthinstall::LetterCase;

// A file that cannot be opened gives an empty vector and no error, so a missing file shows up as a
// failed check on its contents.
std::vector<uint8_t> ReadFile(const std::string& path) {
	std::ifstream in(path, std::ios::binary);
	return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

std::string Lower(std::string text) {
	for (auto& c : text) {
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	}
	return text;
}

// Owns the decoded surface. The destructor also runs when an ASSERT returns from the test early,
// so a failed comparison leaks nothing.
struct Surface {
	// The bytes are needed only while this constructor runs, so a temporary vector will do: the
	// decoded surface has pixels of its own. The final 1 has SDL_image close the stream, and a
	// failed decode leaves the surface null for the caller to check.
	explicit Surface(const std::vector<uint8_t>& bytes)
		: surface(IMG_Load_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1)) {}
	~Surface() {
		if (surface) {
			SDL_FreeSurface(surface);
		}
	}
	SDL_Surface* surface;
};

class SynthInstallTest : public ::testing::Test {
protected:
	// Runs once before the first test of the suite, so the installation is not built again for
	// each test. The tests must only read from it, or they would depend on their order.
	static void SetUpTestSuite() {
		s_gog = new test::SyntheticInstall(Layout::GOG_STEAM);
	}
	static void TearDownTestSuite() {
		delete s_gog;
		s_gog = nullptr;
	}
	static test::SyntheticInstall* s_gog;
};

test::SyntheticInstall* SynthInstallTest::s_gog = nullptr;

TEST_F(SynthInstallTest, EveryPictureDecodesToTheDrawnIndexedPixels) {
	// Counted so that the test cannot pass by finding no pictures to look at.
	size_t pictures = 0;
	for (const auto& file : s_gog->GetInstall().GetFiles()) {
		if (file.kind != FileKind::IMAGE) {
			continue;
		}
		SCOPED_TRACE(file.name);
		pictures++;
		const Surface decoded(ReadFile(s_gog->GetPath(file.name)));
		ASSERT_NE(decoded.surface, nullptr) << IMG_GetError();
		SDL_Surface* surface = decoded.surface;
		// One byte per pixel, an index into the palette: the row comparison below relies on this.
		ASSERT_EQ(surface->format->format, SDL_PIXELFORMAT_INDEX8);
		ASSERT_NE(surface->format->palette, nullptr);

		const synthinstall::Canvas canvas = synthinstall::DrawPicture(file.name);
		ASSERT_EQ(surface->w, static_cast<int>(canvas.GetWidth()));
		ASSERT_EQ(surface->h, static_cast<int>(canvas.GetHeight()));
		const auto& palette = canvas.GetPalette();
		for (size_t i = 0; i < palette.size(); i++) {
			const SDL_Color& colour = surface->format->palette->colors[i];
			ASSERT_EQ(colour.r, palette[i].r);
			ASSERT_EQ(colour.g, palette[i].g);
			ASSERT_EQ(colour.b, palette[i].b);
		}
		const auto& pixels = canvas.GetPixels();
		for (int y = 0; y < surface->h; y++) {
			// SDL may pad its rows, so they start pitch bytes apart, while the canvas rows follow
			// each other directly, width bytes apart.
			const auto* row = static_cast<const uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
			ASSERT_TRUE(std::equal(row, row + surface->w, pixels.begin() + static_cast<size_t>(y) * surface->w))
				<< "row " << y;
		}
	}
	// 62 pictures of the resource table and three facility pictures.
	EXPECT_EQ(pictures, 65u);
}

TEST_F(SynthInstallTest, PicturesHoldEveryRegionTheEngineCuts) {
	// The farthest pixel the engine reads from each picture.
	const struct {
		const char* name;
		// Counted from zero, so the picture must be strictly larger: 725, 883 needs at least 726
		// by 884 pixels.
		uint32_t x, y;
	} extremes[] = {
		{ "interface.pcx", 725, 883 },
		{ "icons.pcx", 276, 115 },
		{ "newicons.pcx", 585, 549 },
		{ "aliencit.pcx", 429, 89 },
		{ "flags.pcx", 168, 124 },
		{ "units.pcx", 713, 462 },
		{ "texture.pcx", 1014, 742 },
		{ "ter1.pcx", 1022, 703 },
		{ "console_x.pcx", 715, 354 },
		{ "console_x2_a.pcx", 761, 529 },
		{ "console2_a.pcx", 1023, 256 },
		{ "xi.pcx", 719, 440 },
		{ "xf.pcx", 815, 1215 },
		{ "gaians.pcx", 435, 763 },
		{ "usurper.pcx", 435, 763 },
		{ "facs/fac038.pcx", 215, 215 },
	};
	for (const auto& extreme : extremes) {
		SCOPED_TRACE(extreme.name);
		const synthinstall::Canvas canvas = synthinstall::DrawPicture(extreme.name);
		EXPECT_GT(canvas.GetWidth(), extreme.x);
		EXPECT_GT(canvas.GetHeight(), extreme.y);
	}
}

TEST_F(SynthInstallTest, FactionPicturesCarryOpaqueColourSwatches) {
	// None of the points below may have one of these colours in a faction's picture.
	const synthinstall::Rgb keys[] = { { 255, 0, 255 }, { 100, 16, 156 }, { 77, 156, 176 }, { 253, 189, 118 } };
	const uint32_t points[][2] = { { 4, 739 }, { 4, 747 }, { 4, 755 }, { 4, 763 }, { 161, 749 }, { 161, 757 },
		{ 435, 744 } };
	std::vector<synthinstall::Rgb> faction_colours;
	for (const auto& stem : synthinstall::FactionStems()) {
		SCOPED_TRACE(stem);
		const synthinstall::Canvas canvas = synthinstall::DrawPicture(stem + ".pcx");
		for (const auto& point : points) {
			const auto colour = canvas.GetPixel(point[0], point[1]);
			for (const auto& key : keys) {
				EXPECT_FALSE(colour == key) << point[0] << "," << point[1];
			}
		}
		// Compared with the colours of the factions before it, which covers each pair once; two
		// factions with the same colour here fail.
		const auto colour = canvas.GetPixel(4, 739);
		for (const auto& other : faction_colours) {
			EXPECT_FALSE(colour == other);
		}
		faction_colours.push_back(colour);
	}
}

TEST_F(SynthInstallTest, SoundsAreMono16BitAt22050Hz) {
	size_t sounds = 0;
	for (const auto& file : s_gog->GetInstall().GetFiles()) {
		if (file.kind != FileKind::SOUND) {
			continue;
		}
		SCOPED_TRACE(file.name);
		sounds++;
		SDL_AudioSpec format_spec;
		Uint8* buffer = nullptr;
		Uint32 length = 0;
		// The 1 closes the stream after loading. The buffer belongs to SDL and is given back with
		// SDL_FreeWAV.
		ASSERT_NE(SDL_LoadWAV_RW(SDL_RWFromFile(s_gog->GetPath(file.name).c_str(), "rb"), 1, &format_spec, &buffer, &length),
			nullptr)
			<< SDL_GetError();
		EXPECT_EQ(format_spec.format, AUDIO_S16LSB);
		EXPECT_EQ(format_spec.channels, 1);
		EXPECT_EQ(format_spec.freq, 22050);
		// The length is in bytes: at two bytes a sample, 1000 bytes are 500 samples, or about 23
		// ms.
		EXPECT_GT(length, 1000u);
		SDL_FreeWAV(buffer);
	}
	EXPECT_EQ(sounds, 11u);
}

TEST_F(SynthInstallTest, FontsAreTrueTypeFaces) {
	FT_Library library;
	ASSERT_EQ(FT_Init_FreeType(&library), 0);
	for (const char* name : { "arialn.ttf", "arialnb.ttf", "arialnbi.ttf", "arialni.ttf" }) {
		SCOPED_TRACE(name);
		// FreeType reads from this memory without copying it, so the vector must outlive the face.
		const auto bytes = ReadFile(s_gog->GetPath(name));
		FT_Face face;
		ASSERT_EQ(FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face), 0);
		// Index 0 is the glyph for a missing character, so any other value means that the font
		// maps the letter.
		EXPECT_NE(FT_Get_Char_Index(face, 'A'), 0u);
		FT_Done_Face(face);
	}
	FT_Done_FreeType(library);
}

TEST_F(SynthInstallTest, FactionTextsHoldLandAndWaterBaseSections) {
	for (const auto& stem : synthinstall::FactionStems()) {
		SCOPED_TRACE(stem);
		const auto bytes = ReadFile(s_gog->GetPath(stem + ".txt"));
		const std::string text(bytes.begin(), bytes.end());
		// The line breaks on both sides make the heading a whole line of its own, and require CR
		// LF endings, which the binary read preserves.
		EXPECT_NE(text.find("\r\n#BASES\r\n"), std::string::npos);
		EXPECT_NE(text.find("\r\n#WATERBASES\r\n"), std::string::npos);
	}
}

TEST(SynthInstallLayoutTest, EachLayoutPlacesItsFiles) {
	const struct {
		Layout layout;
		LetterCase letter_case;
		// Pairs of a file's name and its expected path. Look-up takes the plain name whatever the
		// letter case; only the path changes. Alternating case goes by position, the dot included,
		// and starts afresh after a slash: "fx/ok.wav" becomes "fX/oK.WaV".
		std::vector<std::pair<std::string, std::string>> expected;
		std::vector<std::string> absent;
	} cases[] = {
		{ Layout::GOG_STEAM, LetterCase::AS_IS,
			{ { "vendra.exe", "vendra.exe" }, { "arialnb.ttf", "arialnb.ttf" }, { "menu up.wav", "fx/menu up.wav" },
				{ "facs/fac001.pcx", "facs/fac001.pcx" }, { "S1L1C1.pcx", "S1L1C1.pcx" } },
			{ "nebu", "arialr.ttf" } },
		{ Layout::LOKI, LetterCase::AS_IS,
			{ { "nebu.sh", "nebu.sh" }, { "arialn.ttf", "data/fonts/arialn.ttf" },
				{ "CPU please don't go.wav", "data/fx/CPU_please_don't_go.wav" }, { "hive.txt", "data/hive.txt" } },
			{ "vendra.exe" } },
		{ Layout::LEGACY, LetterCase::AS_IS,
			{ { "arialr.ttf", "arialr.ttf" }, { "arialn.ttf", "arialn.ttf" }, { "ok.wav", "fx/ok.wav" } },
			{ "arialnb.ttf", "logo.pcx", "arialnbi.ttf" } },
		{ Layout::LOKI, LetterCase::UPPER,
			{ { "menu down.wav", "DATA/FX/MENU_DOWN.WAV" }, { "nebux", "NEBUX" } }, {} },
		{ Layout::GOG_STEAM, LetterCase::CAPITALISED,
			{ { "interface.pcx", "Interface.pcx" }, { "CPU please don't go.wav", "Fx/Cpu please don't go.wav" },
				{ "facs/fac038.pcx", "Facs/Fac038.pcx" } },
			{} },
		{ Layout::GOG_STEAM, LetterCase::ALTERNATING, { { "interface.pcx", "iNtErFaCe.pCx" }, { "ok.wav", "fX/oK.WaV" } },
			{} },
	};
	for (const auto& c : cases) {
		const synthinstall::SyntheticInstall install(c.layout, c.letter_case);
		for (const auto& [name, path] : c.expected) {
			EXPECT_EQ(install.GetFile(name).path, path);
		}
		for (const auto& name : c.absent) {
			EXPECT_FALSE(install.HasFile(name)) << name;
		}
	}
}

TEST(SynthInstallLayoutTest, EveryResourceOfTheTableIsWritten) {
	const auto& names = synthinstall::SyntheticInstall::GetResourceNames();
	ASSERT_EQ(names.size(), 73u);
	for (const Layout layout : { Layout::GOG_STEAM, Layout::LOKI, Layout::LEGACY }) {
		const synthinstall::SyntheticInstall install(layout, LetterCase::AS_IS);
		for (const auto& name : names) {
			// The legacy layout must lack these two names, and the comparison below checks that as
			// strictly as the presence of the others.
			const bool replaced = layout == Layout::LEGACY && (name == "arialnb.ttf" || name == "logo.pcx");
			EXPECT_EQ(install.HasFile(name), !replaced) << name;
		}
	}
}

TEST(SynthInstallLayoutTest, AlternatingNamesMatchNoCommonCaseForm) {
	// Upper, lower, lower with the extension upper, upper with the extension
	// lower, and capitalised with either extension: an alternating name is
	// none of these, so only a directory listing can find it.
	const synthinstall::SyntheticInstall install(Layout::LOKI, LetterCase::ALTERNATING);
	for (const auto& file : install.GetFiles()) {
		size_t start = 0;
		// Takes the path one component at a time. For "fX/oK.WaV", of 9 characters, start is 0,
		// then 3; the last component ends at the path's size, which makes start 10 and ends the
		// loop.
		while (start <= file.path.size()) {
			const size_t slash = std::min(file.path.find('/', start), file.path.size());
			const std::string component = file.path.substr(start, slash - start);
			const std::string lower = Lower(component);
			const size_t dot = lower.rfind('.');
			// Where the extension begins, or the whole length without a dot; the extension is then
			// empty and the mixed forms equal the plain ones.
			const size_t k = dot == std::string::npos ? lower.size() : dot;
			auto upper = [](std::string s) {
				for (auto& c : s) {
					c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
				}
				return s;
			};
			std::string capital = lower;
			capital[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capital[0])));
			// For "ok.wav" these are OK.WAV, ok.wav, ok.WAV, OK.wav, Ok.WAV and Ok.wav. A
			// component with a single letter would always match one of its forms, so names need at
			// least two.
			const std::string forms[] = { upper(lower), lower, lower.substr(0, k) + upper(lower.substr(k)),
				upper(lower.substr(0, k)) + lower.substr(k), capital.substr(0, k) + upper(capital.substr(k)),
				capital };
			for (const auto& form : forms) {
				EXPECT_NE(component, form) << file.path;
			}
			start = slash + 1;
		}
	}
}

}  // namespace
