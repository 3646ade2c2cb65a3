// The console on a real window: the grave key puts its translucent overlay
// and its light-green lines on screen, and takes them off again.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/Console.h"
#include "engine/Engine.h"
#include "graphics/opengl/OpenGL.h"
#include "graphics/opengl/routine/Routine.h"
#include "input/Event.h"
#include "input/Input.h"
#include "loader/font/FreeType.h"
#include "loader/texture/SDL2.h"

namespace {

constexpr uint16_t W = 800;
constexpr uint16_t H = 600;

class TestInput : public input::Input {
public:
	std::string GetClipboardText() override { return ""; }
};

struct rgb_t {
	unsigned char r, g, b;
};

class ConsoleDisplayTest : public ::testing::Test {
protected:
	void SetUp() override {
		m_gl = std::make_unique<graphics::opengl::OpenGL>("console", W, H, false, false);
		m_engine = std::make_unique<Engine>(nullptr, nullptr, nullptr, &m_fonts, &m_textures, nullptr, nullptr,
			nullptr, &m_input, m_gl.get(), nullptr, nullptr, nullptr);
		m_gl->Start();
		m_fonts.Start();
		ASSERT_EQ(m_gl->GetViewportHeight(), H);
		m_console = std::make_unique<console::Console>();
		m_console->Start();
	}
	void TearDown() override {
		m_console->Stop();
		m_console.reset();
		m_fonts.Stop();
		m_gl->Stop();
		m_engine.reset();
	}

	void PressGrave() {
		input::Event event;
		event.SetType(input::EV_KEY_DOWN);
		event.data.key.code = input::K_GRAVE;
		ASSERT_TRUE(m_input.ProcessEvent(event));
	}
	// Draws one frame and reads it back, rows from the top.
	std::vector<rgb_t> Screenshot() {
		m_console->Iterate();
		m_gl->WithRenderLock([this]() {
			glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
			glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
			for (auto* routine : m_gl->GetRoutines()) {
				routine->Iterate();
			}
		});
		EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
		std::vector<unsigned char> rgba(static_cast<size_t>(W) * H * 4);
		glReadBuffer(GL_BACK);
		glPixelStorei(GL_PACK_ALIGNMENT, 1);
		glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
		std::vector<rgb_t> pixels(static_cast<size_t>(W) * H);
		for (size_t y = 0; y < H; y++) {
			for (size_t x = 0; x < W; x++) {
				const unsigned char* p = &rgba[((H - 1 - y) * W + x) * 4];
				pixels[y * W + x] = { p[0], p[1], p[2] };
			}
		}
		return pixels;
	}

	TestInput m_input;
	loader::font::FreeType m_fonts;
	loader::texture::SDL2 m_textures;
	std::unique_ptr<graphics::opengl::OpenGL> m_gl;
	std::unique_ptr<Engine> m_engine;
	std::unique_ptr<console::Console> m_console;
};

// Pixels of light-green text (the text colour, under the glyphs' coverage)
// in the rows from top to bottom.
size_t TextPixels(const std::vector<rgb_t>& pixels, size_t top, size_t bottom) {
	size_t count = 0;
	for (size_t y = top; y < bottom; y++) {
		for (size_t x = 0; x < W; x++) {
			const rgb_t& p = pixels[y * W + x];
			if (p.g > 128 && p.r > p.g / 4 && p.r < p.g && p.b > p.r && p.b < p.g) {
				count++;
			}
		}
	}
	return count;
}

TEST_F(ConsoleDisplayTest, GraveKeyShowsTheLogOverTheWindow) {
	m_engine->Log("first line of the log");
	m_engine->Log("second line of the log");
	m_engine->Log("third line");
	const auto before = Screenshot();
	EXPECT_EQ(TextPixels(before, 0, H), 0u);

	PressGrave();
	ASSERT_TRUE(m_console->IsVisible());
	const auto shown = Screenshot();
	// The lines take the bottom of the window, the newest lowest: three lines
	// of (600 - 8) / 15 = 39, each about 15 pixels high.
	const size_t line = H / m_console->GetVisibleLineCount();
	size_t lines_with_text = 0;
	for (size_t i = 0; i < 3; i++) {
		const size_t bottom = H - 4 - i * line;
		lines_with_text += TextPixels(shown, bottom - line, bottom) > 20;
	}
	EXPECT_EQ(lines_with_text, 3u);
	// Above the lines: only the dark green overlay, no text.
	EXPECT_EQ(TextPixels(shown, 0, H - 4 - 3 * line - line / 2), 0u);
	const rgb_t& overlay = shown[(H / 3) * W + W / 2];
	EXPECT_EQ(overlay.r, 0);
	EXPECT_EQ(overlay.b, 0);
	EXPECT_GT(overlay.g, 0);
	EXPECT_LT(overlay.g, 16);

	// Lines logged meanwhile appear at the bottom at the next frame.
	m_engine->Log("fourth");
	const auto more = Screenshot();
	EXPECT_GT(TextPixels(more, H - 4 - 4 * line, H - 4 - 3 * line), 20u);

	PressGrave();
	EXPECT_FALSE(m_console->IsVisible());
	const auto hidden = Screenshot();
	EXPECT_EQ(hidden[(H / 3) * W + W / 2].g, 0);
	EXPECT_EQ(TextPixels(hidden, 0, H), 0u);
}

}  // namespace
