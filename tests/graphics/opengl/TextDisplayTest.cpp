// GPU texts on a real context: the glyph quads laid out from the font's
// metrics, when they are rebuilt, fonts that give no atlas, and the pixels a
// drawn text covers.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/ObjectLink.h"
#include "graphics/opengl/FontTexture.h"
#include "graphics/opengl/OpenGL.h"
#include "graphics/opengl/Text.h"
#include "graphics/opengl/routine/Routine.h"
#include "loader/font/FreeType.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "scene/actor/Text.h"
#include "types/Font.h"

namespace {

using scene::actor::Actor;
using types::Font;

constexpr uint16_t kTextW = 800;
constexpr uint16_t kTextH = 600;
constexpr size_t FLOATS_PER_QUAD = 48;

void SetGlyph(Font& font, unsigned char code, int32_t left, int32_t top, uint32_t width, uint32_t rows, int32_t ax,
	int32_t ay, unsigned char (*coverage)(uint32_t col, uint32_t row)) {
	auto& glyph = font.m_glyphs[code];
	glyph.left = left;
	glyph.top = top;
	glyph.width = width;
	glyph.rows = rows;
	glyph.ax = ax;
	glyph.ay = ay;
	if (width && rows) {
		glyph.bitmap = std::make_unique<unsigned char[]>(static_cast<size_t>(width) * rows);
		for (uint32_t r = 0; r < rows; r++) {
			for (uint32_t c = 0; c < width; c++) {
				glyph.bitmap[r * width + c] = coverage(c, r);
			}
		}
	}
}

unsigned char Full(uint32_t, uint32_t) {
	return 255;
}

// Lopsided in both directions, so a mirrored or shifted glyph shows.
unsigned char Diagonals(uint32_t col, uint32_t row) {
	return (col + 2 * row) % 3 == 0 ? 255 : 0;
}

// "A": left 1, top 10, 8 x 10, advance 9; "B": left 0, top 7, 6 x 7, advance
// 7; the space has no bitmap and advances 5. Atlas 14 x 10: A, then B.
std::unique_ptr<Font> TwoLetterFont(const std::string& name = "two:10") {
	auto font = std::make_unique<Font>(name);
	SetGlyph(*font, ' ', 0, 0, 0, 0, 5, 0, Full);
	SetGlyph(*font, 'A', 1, 10, 8, 10, 9, 0, Full);
	SetGlyph(*font, 'B', 0, 7, 6, 7, 7, 0, Diagonals);
	font->m_dimensions = { 14.0f, 10.0f };
	return font;
}

class TextDisplayTest : public ::testing::Test {
protected:
	void SetUp() override {
		m_gl = std::make_unique<graphics::opengl::OpenGL>("texts", kTextW, kTextH, false, false);
		m_gl->Start();
		ASSERT_EQ(m_gl->GetViewportWidth(), kTextW);
		ASSERT_EQ(m_gl->GetViewportHeight(), kTextH);
		m_ui.SetCamera(&m_camera);
		m_gl->AddScene(&m_ui);
	}
	void TearDown() override {
		m_gl->RemoveScene(&m_ui);
		for (auto& text : m_texts) {
			if (text->GetScene()) {
				text->GetScene()->RemoveActor(text.get());
			}
		}
		m_texts.clear();
		m_gl->Stop();
	}

	scene::actor::Text* NewText(Font* font, const std::string& text) {
		m_texts.push_back(std::make_unique<scene::actor::Text>(font, text, types::Color(1.0f, 1.0f, 1.0f, 1.0f)));
		return m_texts.back().get();
	}
	// A text as the interface places it: raw coordinates, no lights, its
	// baseline's left end at window pixel (x, y) counted from the top left.
	scene::actor::Text* PlacedText(Font* font, const std::string& text, int x, int y) {
		auto* actor = NewText(font, text);
		actor->SetRenderFlags(actor->GetRenderFlags() | Actor::RF_IGNORE_CAMERA | Actor::RF_IGNORE_LIGHTING);
		actor->SetPosition(ToNDC(x, y));
		m_ui.AddActor(actor);
		return actor;
	}
	static types::Vec3 ToNDC(int x, int y) {
		return { -1.0f + 2.0f * static_cast<float>(x) / kTextW, 1.0f - 2.0f * static_cast<float>(y) / kTextH, 0.5f };
	}
	static graphics::opengl::Text* GPUText(scene::actor::Text* actor) {
		auto* link = actor->GetGraphicsObject();
		return link ? link->GetDstObject<graphics::opengl::Text>() : nullptr;
	}

	std::vector<float> Vertices(const graphics::opengl::Text& text) {
		std::vector<float> result(text.GetQuadCount() * FLOATS_PER_QUAD);
		glBindBuffer(GL_ARRAY_BUFFER, text.GetVertexBuffer());
		glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(result.size() * sizeof(float)), result.data());
		glBindBuffer(GL_ARRAY_BUFFER, 0);
		return result;
	}
	void Overwrite(const graphics::opengl::Text& text, float value) {
		std::vector<float> junk(text.GetQuadCount() * FLOATS_PER_QUAD, value);
		glBindBuffer(GL_ARRAY_BUFFER, text.GetVertexBuffer());
		glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(junk.size() * sizeof(float)), junk.data());
		glBindBuffer(GL_ARRAY_BUFFER, 0);
	}
	// Position and texture coordinates of every corner, and the fixed rest of
	// the vertex: z 0, white tint, zero normal.
	void ExpectQuad(const std::vector<float>& v, size_t quad, float x0, float x1, float y0, float y1, float s0,
		float s1, float t0, float t1) {
		const float corners[4][4] = { { x0, y0, s0, t0 }, { x1, y0, s1, t0 }, { x0, y1, s0, t1 }, { x1, y1, s1, t1 } };
		for (size_t c = 0; c < 4; c++) {
			const float* p = &v[quad * FLOATS_PER_QUAD + c * 12];
			SCOPED_TRACE("quad " + std::to_string(quad) + " corner " + std::to_string(c));
			EXPECT_FLOAT_EQ(p[0], corners[c][0]);
			EXPECT_FLOAT_EQ(p[1], corners[c][1]);
			EXPECT_FLOAT_EQ(p[3], corners[c][2]);
			EXPECT_FLOAT_EQ(p[4], corners[c][3]);
			const float rest[] = { 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f };
			EXPECT_EQ(p[2], rest[0]);
			for (size_t i = 1; i < 8; i++) {
				EXPECT_EQ(p[4 + i], rest[i]);
			}
		}
	}

	void Frame() {
		m_gl->WithRenderLock([this]() {
			glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
			for (auto* routine : m_gl->GetRoutines()) {
				routine->Iterate();
			}
		});
		ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
	}
	// The frame's red channel, rows from the top.
	std::vector<unsigned char> RedChannel() {
		std::vector<unsigned char> rgba(static_cast<size_t>(kTextW) * kTextH * 4);
		glReadBuffer(GL_BACK);
		glPixelStorei(GL_PACK_ALIGNMENT, 1);
		glReadPixels(0, 0, kTextW, kTextH, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
		std::vector<unsigned char> red(static_cast<size_t>(kTextW) * kTextH);
		for (size_t y = 0; y < kTextH; y++) {
			for (size_t x = 0; x < kTextW; x++) {
				red[y * kTextW + x] = rgba[((kTextH - 1 - y) * kTextW + x) * 4];
			}
		}
		return red;
	}

	struct box_t {
		int x, y;  // top left pixel
		const Font::glyph_t* glyph;
	};
	// The glyph boxes of a one-line text whose baseline starts at pixel (x, y).
	static std::vector<box_t> Boxes(const Font& font, const std::string& text, int x, int y) {
		std::vector<box_t> boxes;
		for (const char c : text) {
			const auto& glyph = font.m_glyphs[static_cast<unsigned char>(c)];
			if (glyph.width && glyph.rows && glyph.bitmap) {
				boxes.push_back({ x + glyph.left, y - glyph.top, &glyph });
			}
			x += glyph.ax;
		}
		return boxes;
	}
	// Every pixel of the frame is the glyph coverage where a glyph box holds
	// it and black elsewhere. With exact bitmaps the coverage must match;
	// otherwise only "something inside, nothing outside" is asked.
	void ExpectGlyphsAt(const std::vector<box_t>& boxes, bool exact) {
		const auto red = RedChannel();
		std::vector<int> expected(red.size(), 0);
		std::vector<bool> inside(red.size(), false);
		for (const auto& box : boxes) {
			for (uint32_t r = 0; r < box.glyph->rows; r++) {
				for (uint32_t c = 0; c < box.glyph->width; c++) {
					const size_t at = static_cast<size_t>(box.y + r) * kTextW + box.x + c;
					expected[at] = box.glyph->bitmap[r * box.glyph->width + c];
					inside[at] = true;
				}
			}
		}
		size_t wrong = 0;
		for (size_t i = 0; i < red.size(); i++) {
			const bool bad = exact ? std::abs(red[i] - expected[i]) > 2 : (!inside[i] && red[i] != 0);
			if (bad && wrong++ < 10) {
				ADD_FAILURE() << "pixel " << i % kTextW << "," << i / kTextW << ": " << int(red[i]) << " expected "
							  << expected[i];
			}
		}
		EXPECT_EQ(wrong, 0u);
		for (const auto& box : boxes) {
			int lit = 0;
			for (uint32_t r = 0; r < box.glyph->rows; r++) {
				for (uint32_t c = 0; c < box.glyph->width; c++) {
					lit += red[static_cast<size_t>(box.y + r) * kTextW + box.x + c] > 0;
				}
			}
			EXPECT_GT(lit, 0) << "glyph box at " << box.x << "," << box.y;
		}
	}

	std::unique_ptr<graphics::opengl::OpenGL> m_gl;
	scene::Scene m_ui { "ui", scene::SCENE_TYPE_UI };
	scene::Camera m_camera { scene::Camera::CT_ORTHOGRAPHIC };
	std::vector<std::unique_ptr<scene::actor::Text>> m_texts;
};

TEST_F(TextDisplayTest, TwoLettersAreLaidOutFromTheGlyphMetrics) {
	auto font = TwoLetterFont();
	auto* actor = NewText(font.get(), "AB");
	graphics::opengl::Text text(m_gl.get(), actor, font.get());
	ASSERT_EQ(text.GetQuadCount(), 2u);
	const auto v = Vertices(text);
	const float sx = 2.0f / 800;
	const float sy = 2.0f / 600;
	// A: x from 1 to 9 pixels, y from 10 pixels above the baseline down to it;
	// the whole of the atlas's height, its first 8 of 14 columns.
	ExpectQuad(v, 0, 1 * sx, 9 * sx, 10 * sy, 0.0f, 0.0f, 8.0f / 14, 0.0f, 1.0f);
	// B starts at A's advance, takes the next 6 columns and 7 of 10 rows.
	ExpectQuad(v, 1, 9 * sx, 15 * sx, 7 * sy, 0.0f, 8.0f / 14, 8.0f / 14 + 6.0f / 14, 0.0f, 0.7f);

	const auto* texture = text.GetFontTexture();
	ASSERT_NE(texture, nullptr);
	EXPECT_EQ(texture->GetLocalName(), "two:10");
	EXPECT_TRUE(texture->HasAtlas());
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextDisplayTest, EveryByteOutsideThePrintableRangeIsASpace) {
	auto font = TwoLetterFont();
	const float sx = 2.0f / 800;
	struct {
		std::string text;
		std::vector<float> pen;  // where each quad starts, in pixels
	} cases[] = {
		// The text stays on one line: the newline is a space.
		{ "A\nB", { 1, 9, 14 } },
		{ "A\tB\r", { 1, 9, 14, 21 } },
		// Bytes of a UTF-8 character, negative as char, become spaces; 127
		// is drawn with its own glyph, which this font leaves empty.
		{ "\xC3\xA9" "A", { 0, 5, 11 } },
		{ "\x7f" "A", { 0, 1 } },
		// Nothing after the first zero byte is drawn.
		{ std::string("A\0B", 3), { 1 } },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.text);
		auto* actor = NewText(font.get(), c.text);
		graphics::opengl::Text text(m_gl.get(), actor, font.get());
		ASSERT_EQ(text.GetQuadCount(), c.pen.size());
		const auto v = Vertices(text);
		for (size_t i = 0; i < c.pen.size(); i++) {
			EXPECT_FLOAT_EQ(v[i * FLOATS_PER_QUAD], c.pen[i] * sx) << "quad " << i;
		}
	}
	// A newline alone is one empty quad at the origin.
	auto* actor = NewText(font.get(), "\n");
	graphics::opengl::Text newline(m_gl.get(), actor, font.get());
	ASSERT_EQ(newline.GetQuadCount(), 1u);
	const auto v = Vertices(newline);
	ExpectQuad(v, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
}

// A line longer than the window can show costs what fits in two viewport
// widths from its origin, not what it holds: glyphs that start further right
// are not laid out, nor more glyphs than those widths have pixels.
TEST_F(TextDisplayTest, ALongLineLaysOutWhatTheWindowCanShow) {
	auto font = TwoLetterFont();
	SetGlyph(*font, 'C', 0, 5, 2, 2, 0, 0, Full);
	struct {
		std::string text;
		uint64_t quads;
	} cases[] = {
		// "A" advances 9 pixels: pens 0 to 1593 lie within 1600 pixels.
		{ std::string(65000, 'A'), 178 },
		{ std::string(178, 'A'), 178 },
		{ std::string(100, 'A'), 100 },
		// "C" does not advance at all.
		{ std::string(65000, 'C'), 2 * kTextW },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.text.size());
		auto* actor = NewText(font.get(), c.text);
		graphics::opengl::Text text(m_gl.get(), actor, font.get());
		EXPECT_EQ(text.GetQuadCount(), c.quads);
		GLint bytes = 0;
		glBindBuffer(GL_ARRAY_BUFFER, text.GetVertexBuffer());
		glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
		glBindBuffer(GL_ARRAY_BUFFER, 0);
		EXPECT_EQ(static_cast<uint64_t>(bytes), c.quads * FLOATS_PER_QUAD * sizeof(float));
	}
}

TEST_F(TextDisplayTest, QuadsAreRebuiltOnlyWhenFontTextOrViewportChange) {
	auto font = TwoLetterFont();
	auto other = TwoLetterFont("other:10");
	other->m_glyphs[u8'A'].left = 3;
	auto* actor = NewText(font.get(), "AB");
	graphics::opengl::Text text(m_gl.get(), actor, font.get());
	const float sx = 2.0f / 800;

	// Junk in the buffer shows whether anything was uploaded again.
	Overwrite(text, -7.0f);
	text.Update(font.get(), "AB", 0.0f, 0.0f);
	text.Update(font.get(), "AB", 0.25f, -0.5f);
	text.Update(font.get(), "AB", std::nanf(""), 0.0f);
	EXPECT_EQ(Vertices(text)[0], -7.0f);

	// A resize alone changes nothing until the next Update, which lays the
	// text out for the new viewport.
	m_gl->ResizeWindow(400, 300);
	ASSERT_EQ(m_gl->GetViewportWidth(), 400);
	EXPECT_EQ(Vertices(text)[0], -7.0f);
	text.Update(font.get(), "AB", 0.0f, 0.0f);
	EXPECT_FLOAT_EQ(Vertices(text)[0], 1 * (2.0f / 400));
	m_gl->ResizeWindow(kTextW, kTextH);
	text.Update(font.get(), "AB", 0.0f, 0.0f);

	// Another font: its glyphs and a font texture of its own.
	const auto* first_texture = text.GetFontTexture();
	EXPECT_EQ(first_texture->GetLocalName(), "two:10");
	text.Update(other.get(), "AB", 0.0f, 0.0f);
	EXPECT_FLOAT_EQ(Vertices(text)[0], 3 * sx);
	EXPECT_EQ(text.GetFontTexture()->GetLocalName(), "other:10");

	// Another text of the same length.
	text.Update(other.get(), "BA", 0.0f, 0.0f);
	EXPECT_FLOAT_EQ(Vertices(text)[0], 0.0f);
	EXPECT_FLOAT_EQ(Vertices(text)[FLOATS_PER_QUAD], (7 + 3) * sx);

	// Without a font nothing is laid out and the old quads stay.
	text.Update(nullptr, "A", 0.0f, 0.0f);
	EXPECT_EQ(text.GetQuadCount(), 2u);
	text.Update(font.get(), "A", 0.0f, 0.0f);
	EXPECT_EQ(text.GetQuadCount(), 1u);
	EXPECT_EQ(text.GetFontTexture()->GetLocalName(), "two:10");

	// An empty text has no quads.
	text.Update(font.get(), "", 0.0f, 0.0f);
	EXPECT_EQ(text.GetQuadCount(), 0u);
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextDisplayTest, AFontWithoutAnUsableAtlasLaysOutNothing) {
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	struct {
		const char* what;
		float width, height;
	} cases[] = {
		{ "no bitmaps", 0.0f, 0.0f },
		{ "no width", 0.0f, 10.0f },
		{ "no height", 14.0f, 0.0f },
		{ "below a pixel", 0.5f, 10.0f },
		{ "negative", -14.0f, 10.0f },
		{ "not a number", nan, 10.0f },
		{ "infinite", 14.0f, inf },
		{ "larger than any texture", 1e30f, 10.0f },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		auto font = TwoLetterFont();
		font->m_dimensions = { c.width, c.height };
		auto* actor = PlacedText(font.get(), "AB", 100, 50);
		Frame();
		auto* text = GPUText(actor);
		ASSERT_NE(text, nullptr);
		EXPECT_EQ(text->GetQuadCount(), 0u);
		EXPECT_FALSE(text->GetFontTexture()->HasAtlas());
		ExpectGlyphsAt({}, true);
		m_ui.RemoveActor(actor);
		Frame();
	}
	// Glyphs bigger than the atlas the font claims are left out of the
	// texture instead of failing the frame.
	auto small = TwoLetterFont();
	small->m_dimensions = { 12.0f, 8.0f };
	auto* actor = PlacedText(small.get(), "AB", 100, 50);
	Frame();
	m_ui.RemoveActor(actor);
	Frame();
	// A glyph with a size but no bitmap is not copied: it stays empty.
	auto font = TwoLetterFont();
	font->m_glyphs[u8'B'].bitmap.reset();
	actor = PlacedText(font.get(), "AB", 100, 50);
	actor->SetColor(types::Color(1.0f, 0.0f, 0.0f, 1.0f));
	Frame();
	ExpectGlyphsAt(Boxes(*font, "AB", 100, 50), true);
}

TEST_F(TextDisplayTest, ADrawnTextCoversExactlyItsGlyphs) {
	auto font = TwoLetterFont();
	auto* actor = PlacedText(font.get(), "AB A", 100, 50);
	actor->SetColor(types::Color(1.0f, 0.0f, 0.0f, 1.0f));
	Frame();
	ExpectGlyphsAt(Boxes(*font, "AB A", 100, 50), true);

	// Through the text actor: a move, a new text and a new colour are drawn
	// at once, without the GPU scene's help.
	actor->SetPosition(ToNDC(300, 200));
	actor->SetText("BA");
	Frame();
	ExpectGlyphsAt(Boxes(*font, "BA", 300, 200), true);
	actor->SetColor(types::Color(0.0f, 1.0f, 0.0f, 1.0f));
	Frame();
	ExpectGlyphsAt({}, true);

	// Area limits clip it: only the part left of the middle of "B" stays.
	actor->SetColor(types::Color(1.0f, 0.0f, 0.0f, 1.0f));
	const auto min = ToNDC(0, 0);
	const auto max = ToNDC(303, kTextH);
	actor->SetAreaLimits({ min.x, min.y, 0.0f }, { max.x, max.y, 1.0f });
	actor->SetRenderFlags(actor->GetRenderFlags() | Actor::RF_USE_AREA_LIMITS);
	Frame();
	const auto red = RedChannel();
	EXPECT_GT(red[static_cast<size_t>(200 - 7) * kTextW + 300], 0);
	for (size_t y = 0; y < kTextH; y++) {
		for (size_t x = 303; x < kTextW; x++) {
			ASSERT_EQ(red[y * kTextW + x], 0) << x << "," << y;
		}
	}
}

TEST_F(TextDisplayTest, AFontFromTheLoaderShowsInsideItsGlyphBoxes) {
	std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", std::ios::binary);
	ASSERT_TRUE(file.good());
	const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
	loader::font::FreeType loader;
	loader.Start();
	auto font = loader.LoadFontImpl("DejaVuSansMono.ttf", bytes, 24);
	auto* actor = PlacedText(font.get(), "Hg{}", 40, 100);
	actor->SetColor(types::Color(1.0f, 0.0f, 0.0f, 1.0f));
	Frame();
	ExpectGlyphsAt(Boxes(*font, "Hg{}", 40, 100), false);
	loader.Stop();
}

TEST_F(TextDisplayTest, OnlyTheOrthographicProgramDrawsTexts) {
	auto font = TwoLetterFont();
	auto* actor = NewText(font.get(), "AB");
	actor->SetRenderFlags(actor->GetRenderFlags() | Actor::RF_IGNORE_CAMERA | Actor::RF_IGNORE_LIGHTING);
	graphics::opengl::Text text(m_gl.get(), actor, font.get());
	const auto& programs = m_gl->GetShaderPrograms();
	ASSERT_EQ(programs.size(), 3u);
	// The picking program has other uniforms; a text takes no part in
	// picking and leaves the frame as it was. Depth as the interface
	// routine has it.
	glClear(GL_COLOR_BUFFER_BIT);
	glDisable(GL_DEPTH_TEST);
	text.Draw(programs[1], nullptr);
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
	ExpectGlyphsAt({}, true);
	text.Draw(programs[0], nullptr);
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
	ExpectGlyphsAt(Boxes(*font, "AB", kTextW / 2, kTextH / 2), true);
	glEnable(GL_DEPTH_TEST);
}

}  // namespace
