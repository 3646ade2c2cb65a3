// A window with a bordered panel and a text, built by a script and drawn by
// the real OpenGL renderer through the element tree's render caches; the
// pixels read back show the frames, the backgrounds and the text.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "gc/Space.h"
#include "graphics/opengl/OpenGL.h"
#include "graphics/opengl/routine/Routine.h"
#include "loader/font/FreeType.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/context/GlobalContext.h"
#include "osk/parser/JS.h"
#include "osk/program/Program.h"
#include "osk/runner/Interpreter.h"
#include "support/NullInput.h"
#include "ui/UI.h"
#include "ui/dom/Text.h"
#include "util/Timer.h"

namespace {

constexpr uint16_t W = 256;
constexpr uint16_t H = 192;

class ElementsDisplayTest : public ::testing::Test {
protected:
	void SetUp() override {
		m_gl = std::make_unique<graphics::opengl::OpenGL>("ui", W, H, false, false);
		m_gl->Start();
		m_fonts.Start();
		m_engine = std::make_unique<Engine>(
			nullptr, nullptr, nullptr, &m_fonts, nullptr, nullptr, nullptr, nullptr, &m_input, m_gl.get(), nullptr,
			nullptr, nullptr);
		m_osk = std::make_unique<osk::OSK>();
		Run([this]() {
			osk::ExecutionPointer ep;
			m_global = m_osk->CreateGlobalContext("");
			m_ui = new ui::UI(m_osk->GetGCSpace(), m_global, {}, ep);
			m_osk->Persist(m_ui);
			m_interpreter = new osk::runner::Interpreter(m_osk->GetGCSpace());
			m_osk->Persist(m_interpreter);
			m_context = m_osk->CreateGlobalContext("t.js", &m_source);
			m_osk->Persist(m_context);
			m_context->CreateVariable("ui", m_ui->Wrap(m_osk->GetGCSpace(), m_global, {}, ep), {}, ep);
		});
	}
	void TearDown() override {
		Run([this]() {
			osk::ExecutionPointer ep;
			m_ui->Destroy(m_osk->GetGCSpace(), m_global, {}, ep);
		});
		m_osk.reset();
		m_programs.clear();
		m_engine.reset();
		m_fonts.Stop();
		m_gl->Stop();
	}

	void Run(const std::function<void()>& f) { m_osk->GetGCSpace()->Accumulate(m_osk.get(), f); }
	void Script(const std::string& source) {
		Run([&]() {
			auto* parser = new osk::parser::JS(m_osk->GetGCSpace(), "t.js", source, 1);
			m_osk->Persist(parser);
			m_programs.emplace_back(parser->Parse());
			osk::ExecutionPointer ep;
			m_interpreter->Execute(m_context, ep, m_programs.back().get());
		});
	}

	// The routines into the back buffer, read before anything swaps it.
	void Frame() {
		m_gl->WithRenderLock([this]() {
			glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
			for (auto* routine : m_gl->GetRoutines()) {
				routine->Iterate();
			}
		});
		ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
		m_pixels.assign(static_cast<size_t>(W) * H * 4, 0);
		glReadBuffer(GL_BACK);
		glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, m_pixels.data());
	}
	// y counted from the top, as the interface counts it.
	std::array<int, 3> Pixel(int x, int y) const {
		const size_t at = (static_cast<size_t>(H - 1 - y) * W + x) * 4;
		return { m_pixels[at], m_pixels[at + 1], m_pixels[at + 2] };
	}
	void ExpectPixel(int x, int y, std::array<int, 3> rgb) const {
		const auto got = Pixel(x, y);
		for (size_t i = 0; i < 3; i++) {
			EXPECT_NEAR(got[i], rgb[i], 2) << "channel " << i << " at " << x << "," << y;
		}
	}

	std::unique_ptr<graphics::opengl::OpenGL> m_gl;
	loader::font::FreeType m_fonts;
	test::NullInput m_input;
	std::unique_ptr<Engine> m_engine;
	std::unique_ptr<osk::OSK> m_osk;
	const std::string m_source;
	osk::context::GlobalContext* m_global = nullptr;
	osk::context::GlobalContext* m_context = nullptr;
	osk::runner::Interpreter* m_interpreter = nullptr;
	std::vector<std::unique_ptr<osk::program::Program>> m_programs;
	ui::UI* m_ui = nullptr;
	std::vector<unsigned char> m_pixels;
};

TEST_F(ElementsDisplayTest, WindowPanelAndTextAreDrawn) {
	// The window is centred: 48..207 x 36..155; its body starts at 56.
	Script(R"(
		let w = ui.root.window({width: 160, height: 120, background: 'blue', border: 'red', header_height: 20,
			header_background: 'lime', title: 'T', header_font: ':12', header_color: 'white'});
		w.panel({left: 10, top: 10, width: 60, height: 40, background: 'yellow', border: 'white,2'});
		w.text({left: 80, top: 40, text: 'HI', font: ':24', color: 'white'});
	)");
	Frame();
	const std::array<int, 3> red{ 255, 0, 0 }, blue{ 0, 0, 255 }, lime{ 0, 255, 0 }, yellow{ 255, 255, 0 },
		white{ 255, 255, 255 }, black{ 0, 0, 0 };
	// Outside the windows: nothing.
	ExpectPixel(20, 20, black);
	// The window's frame at its sides and bottom, its background inside.
	ExpectPixel(48, 120, red);
	ExpectPixel(207, 120, red);
	ExpectPixel(128, 155, red);
	ExpectPixel(49, 120, blue);
	ExpectPixel(190, 140, blue);
	// The header strip over the top.
	ExpectPixel(60, 40, lime);
	// The panel in the body at 58..117 x 66..105: its frame with cut
	// corners, its background inset by one pixel.
	ExpectPixel(88, 66, white);
	ExpectPixel(58, 86, white);
	ExpectPixel(117, 86, white);
	ExpectPixel(88, 105, white);
	ExpectPixel(59, 67, white);
	ExpectPixel(58, 66, blue);
	ExpectPixel(88, 86, yellow);

	// The text at 128, 96 in the body: white glyph pixels inside its box, and
	// only the window's background beside it.
	int inside = 0;
	for (int y = 96; y < 96 + 30; y++) {
		for (int x = 128; x < 128 + 40; x++) {
			const auto p = Pixel(x, y);
			if (p[0] > 200 && p[1] > 200 && p[2] > 200) {
				inside++;
			}
		}
	}
	EXPECT_GT(inside, 20);
	for (int y = 96; y < 126; y++) {
		ExpectPixel(180, y, blue);
	}
}

TEST_F(ElementsDisplayTest, AScrollViewShowsItsBarAndTheScrolledContent) {
	// The wheel animates on the timer's clock, which the test drives.
	static int64_t now = 1000;
	util::Timer::SetClock([]() { return now; });
	// A view 100 x 80 at (20, 20) with a 10-pixel bar, holding a 200-pixel
	// column: red above, lime below.
	Script(R"(
		ui.class('bar', {width: 10, class_slider: 'slider'});
		ui.class('slider', {background: 'white'});
		let v = ui.root.scrollview({left: 20, top: 20, width: 100, height: 80, background: 'blue',
			vscroll_class: 'bar'});
		v.surface({left: 0, top: 0, width: 50, height: 100, background: 'red'});
		v.surface({left: 0, top: 100, width: 50, height: 100, background: 'lime'});
	)");
	Frame();
	const std::array<int, 3> red{ 255, 0, 0 }, lime{ 0, 255, 0 }, blue{ 0, 0, 255 }, white{ 255, 255, 255 };
	ExpectPixel(40, 90, red);
	ExpectPixel(80, 50, blue);
	// The slider at the top of the bar, 80 * 0.99 / 200 of its length.
	ExpectPixel(115, 22, white);
	ExpectPixel(115, 90, blue);

	// One notch towards the user scrolls to the end over 200 ms.
	input::Event wheel;
	wheel.SetType(input::EV_MOUSE_SCROLL);
	wheel.data.mouse.x = 40;
	wheel.data.mouse.y = 50;
	wheel.data.mouse.scroll_y = -1;
	m_input.ProcessEvent(wheel);
	for (int i = 0; i < 25; i++) {
		now += 10;
		Run([this]() { m_ui->Iterate(); });
	}
	Frame();
	util::Timer::SetClock(nullptr);
	ExpectPixel(40, 30, lime);
	ExpectPixel(40, 95, lime);
	ExpectPixel(115, 97, white);
	ExpectPixel(115, 22, blue);
}

TEST_F(ElementsDisplayTest, TranslucentColoursAreBlendedOnce) {
	// Each element's render cache holds an already blended picture; a colour
	// of alpha 128 shows at half strength on the screen, at any depth.
	Script(R"(
		ui.root.surface({left: 10, top: 10, width: 40, height: 40, background: 'rgba(255, 255, 255, 128)'});
		ui.root.panel({left: 60, top: 10, width: 40, height: 40, background: 'rgba(255, 255, 255, 128)'});
		let outer = ui.root.panel({left: 110, top: 10, width: 60, height: 60, background: 'blue'});
		let inner = outer.panel({left: 10, top: 10, width: 40, height: 40});
		inner.surface({left: 0, top: 0, width: 40, height: 40, background: 'rgba(255, 0, 0, 128)'});
	)");
	Frame();
	ExpectPixel(30, 30, { 128, 128, 128 });
	ExpectPixel(80, 30, { 128, 128, 128 });
	ExpectPixel(140, 40, { 128, 0, 127 });
	ExpectPixel(115, 15, { 0, 0, 255 });
}

}  // namespace
