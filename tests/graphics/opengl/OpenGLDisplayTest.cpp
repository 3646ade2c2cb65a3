// The OpenGL graphics module on a real window and context (under Xvfb):
// start-up and its log, resizes, frame buffers, texture uploads, the
// end-of-frame error check, and what the two shader programs draw.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "engine/Engine.h"
#include "error_handler/Win32.h"
#include "config/Config.h"
#include "graphics/opengl/FBO.h"
#include "graphics/opengl/OpenGL.h"
#include "graphics/opengl/shader_program/Orthographic.h"
#include "graphics/opengl/shader_program/OrthographicData.h"
#include "graphics/opengl/shader_program/Picture.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "support/ChildOutput.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "types/Color.h"
#include "types/texture/CellTexture.h"
#include "types/texture/Texture.h"

namespace {

using graphics::opengl::FBO;
using graphics::opengl::OpenGL;
using graphics::opengl::shader_program::Orthographic;
using graphics::opengl::shader_program::OrthographicData;
using graphics::opengl::shader_program::Picture;
using graphics::opengl::shader_program::ShaderProgram;
using types::texture::Texture;
typedef types::Vec2<unsigned long long> px_t;

constexpr uint32_t RGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
	return r | (g << 8) | (b << 16) | (static_cast<uint32_t>(a) << 24);
}

class OpenGLDisplayTest : public ::testing::Test {
protected:
	void SetUp() override { Start(); }
	void TearDown() override {
		if (m_gl) {
			m_gl->Stop();
		}
	}

	void Start(uint16_t width = 128, uint16_t height = 96) {
		m_gl = std::make_unique<OpenGL>("display test", width, height, false, false);
		m_gl->Start();
	}

	std::string Line(const common::Class& object, const std::string& text) const {
		return "<" + object.GetFullName() + "> " + text;
	}
	size_t IndexOf(const std::string& line) const {
		const auto lines = m_log.Lines();
		const auto it = std::find(lines.begin(), lines.end(), line);
		EXPECT_NE(it, lines.end()) << line;
		return it - lines.begin();
	}
	std::vector<std::string> Lines() const { return m_log.Lines(); }

	// The pixels of the texture's GPU copy, rows as OpenGL stores them.
	std::vector<uint32_t> GPUPixels(const Texture* texture, size_t width, size_t height) {
		std::vector<uint32_t> pixels(width * height, 0xdeadbeef);
		m_gl->WithTexture(texture, [&]() {
			GLint w = 0, h = 0;
			glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
			glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
			EXPECT_EQ(static_cast<size_t>(w), width);
			EXPECT_EQ(static_cast<size_t>(h), height);
			if (static_cast<size_t>(w) == width && static_cast<size_t>(h) == height) {
				glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
			}
		});
		return pixels;
	}

	test::LogCapture m_log;
	std::unique_ptr<OpenGL> m_gl;
};

TEST_F(OpenGLDisplayTest, StartsWithItsLogLinesAndStopsCleanly) {
	const auto lines = Lines();
	const OpenGL& gl = *m_gl;
	const size_t sdl = IndexOf(Line(gl, "Initializing SDL2"));
	const size_t window = IndexOf(Line(gl, "Creating window"));
	const size_t opengl = IndexOf(Line(gl, "Initializing OpenGL"));
	EXPECT_LT(sdl, window);
	EXPECT_LT(window, opengl);

	// One message of five lines, its colons lined up.
	const std::regex gl_lines(
		"<Graphics::OpenGL::#[0-9]+> \n"
		"GL Vendor            : [^\n]+\n"
		"GL Renderer          : [^\n]+\n"
		"GL Version \\(string\\)  : [^\n]+\n"
		"GL Version \\(integer\\) : [0-9]+\\.[0-9]+\n"
		"GLSL Version         : [^\n]+");
	const auto it = std::find_if(
		lines.begin(), lines.end(), [&](const std::string& line) { return std::regex_match(line, gl_lines); });
	ASSERT_NE(it, lines.end());
	EXPECT_GT(static_cast<size_t>(it - lines.begin()), opengl);

	// The programs were built, in this order, after the GL lines.
	const auto& programs = gl.GetShaderPrograms();
	ASSERT_EQ(programs.size(), 3u);
	EXPECT_GT(IndexOf(Line(*programs[0], "Adding shaders")), static_cast<size_t>(it - lines.begin()));
	EXPECT_LT(IndexOf(Line(*programs[0], "Adding shaders")), IndexOf(Line(*programs[1], "Adding shaders")));
	EXPECT_LT(IndexOf(Line(*programs[1], "Adding shaders")), IndexOf(Line(*programs[2], "Adding shaders")));
	EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
		return std::regex_match(line, std::regex("<Graphics::OpenGL::#[0-9]+> Created FBO FBO::#[0-9]+"));
	}));

	EXPECT_EQ(gl.GetWindowWidth(), 128);
	EXPECT_EQ(gl.GetWindowHeight(), 96);
	EXPECT_EQ(gl.GetViewportWidth(), 128);
	EXPECT_EQ(gl.GetViewportHeight(), 96);
	EXPECT_FLOAT_EQ(gl.GetAspectRatio(), 0.75f);
	EXPECT_FALSE(gl.IsFullscreen());
	GLint viewport[4] = {};
	glGetIntegerv(GL_VIEWPORT, viewport);
	EXPECT_EQ(viewport[2], 128);
	EXPECT_EQ(viewport[3], 96);
	GLint vertex_array = 0;
	glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertex_array);
	EXPECT_NE(vertex_array, 0);
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

	// A few frames run clean.
	for (int i = 0; i < 3; i++) {
		m_gl->Iterate();
	}

	m_log.Clear();
	const auto program0 = Line(*programs[0], "Removing shaders");
	const auto program1 = Line(*programs[1], "Removing shaders");
	const auto program2 = Line(*programs[2], "Removing shaders");
	m_gl->Stop();
	m_gl.reset();
	const auto stop = Lines();
	const auto at = [&](const std::string& line) {
		return std::find(stop.begin(), stop.end(), line) - stop.begin();
	};
	ASSERT_FALSE(stop.empty());
	EXPECT_NE(stop[0].find("> Uninitializing OpenGL"), std::string::npos) << stop[0];
	EXPECT_TRUE(std::regex_match(stop[1], std::regex("<Graphics::OpenGL::#[0-9]+> Destroyed FBO FBO::#[0-9]+")))
		<< stop[1];
	EXPECT_EQ(at(program0), 2);
	EXPECT_EQ(at(program1), 3);
	EXPECT_EQ(at(program2), 4);
	EXPECT_NE(stop[5].find("> Destroying window"), std::string::npos);
	EXPECT_NE(stop[6].find("> Deinitializing SDL2"), std::string::npos);
	EXPECT_EQ(stop.size(), 7u);
}

TEST_F(OpenGLDisplayTest, EveryProgramLinksWithEveryLocation) {
	const auto& programs = m_gl->GetShaderPrograms();
	ASSERT_EQ(programs.size(), 3u);
	EXPECT_EQ(programs[0]->GetClassName(), "Orthographic");
	EXPECT_EQ(programs[0]->GetNamespace(), "ShaderProgram::Orthographic::");
	EXPECT_EQ(programs[0]->GetType(), ShaderProgram::PT_ORTHOGRAPHIC);
	EXPECT_EQ(programs[1]->GetClassName(), "OrthographicData");
	EXPECT_EQ(programs[1]->GetType(), ShaderProgram::PT_ORTHOGRAPHIC_DATA);
	EXPECT_EQ(programs[2]->GetClassName(), "Picture");
	EXPECT_EQ(programs[2]->GetType(), ShaderProgram::PT_PICTURE);
	EXPECT_EQ(programs[2], m_gl->GetPictureProgram());
	for (const auto* program : programs) {
		ASSERT_NE(program->GetProgram(), 0u);
		GLint linked = GL_FALSE;
		glGetProgramiv(program->GetProgram(), GL_LINK_STATUS, &linked);
		EXPECT_EQ(linked, GL_TRUE) << program->GetClassName();
		EXPECT_FALSE(program->IsEnabled());
	}
	const auto* ortho = static_cast<const Orthographic*>(programs[0]);
	for (const int32_t location :
		 { ortho->uniforms.uPosition, ortho->uniforms.uTexture, ortho->uniforms.uWorld, ortho->uniforms.uInstances,
		   ortho->uniforms.uLightPos, ortho->uniforms.uLightColor, ortho->uniforms.uFlags, ortho->uniforms.uTintColor,
		   ortho->uniforms.uAreaLimitsMin, ortho->uniforms.uAreaLimitsMax, ortho->attributes.aCoord,
		   ortho->attributes.aTexCoord, ortho->attributes.aTintColor, ortho->attributes.aNormal }) {
		EXPECT_GE(location, 0);
	}
	const auto* data = static_cast<const OrthographicData*>(programs[1]);
	for (const int32_t location :
		 { data->uniforms.uWorld, data->uniforms.uInstances, data->attributes.aCoord, data->attributes.aData }) {
		EXPECT_GE(location, 0);
	}
	const auto* picture = static_cast<const Picture*>(programs[2]);
	for (const int32_t location : { picture->uniforms.uTexture, picture->attributes.aCoord,
			 picture->attributes.aTexCoord, picture->attributes.aTintColor }) {
		EXPECT_GE(location, 0);
	}

	// Enabling twice and disabling twice pair up. The attributes point into
	// the vertex buffer bound at that moment.
	auto* program = programs[0];
	GLuint buffers[2] = {};
	glGenBuffers(2, buffers);
	m_gl->WithBindBuffers(buffers[0], buffers[1], [&]() {
		m_gl->WithShaderProgram(program, [&]() {
			program->Enable();
			EXPECT_TRUE(program->IsEnabled());
			GLint current = 0;
			glGetIntegerv(GL_CURRENT_PROGRAM, &current);
			EXPECT_EQ(static_cast<GLuint>(current), program->GetProgram());
			GLint enabled = GL_FALSE;
			glGetVertexAttribiv(ortho->attributes.aNormal, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
			EXPECT_EQ(enabled, GL_TRUE);
		});
	});
	glDeleteBuffers(2, buffers);
	EXPECT_FALSE(program->IsEnabled());
	GLint current = -1;
	glGetIntegerv(GL_CURRENT_PROGRAM, &current);
	EXPECT_EQ(current, 0);
	program->Disable();
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A program whose sources the test gives.
class TestProgram : public ShaderProgram {
public:
	TestProgram(const std::string& vertex, const std::string& fragment)
		: ShaderProgram(PT_ORTHOGRAPHIC), m_vertex(vertex), m_fragment(fragment) {}
	std::string GetClassName() const override { return "TestProgram"; }

protected:
	void AddShaders() override {
		AddShader(GL_VERTEX_SHADER, Source(m_vertex));
		AddShader(GL_FRAGMENT_SHADER, Source(m_fragment));
	}

private:
	const std::string m_vertex;
	const std::string m_fragment;
};

TEST_F(OpenGLDisplayTest, ABrokenProgramLogsItsInfoLogAndThrowsWithItsName) {
	const std::string vertex = "in vec3 aCoord; void main(void) { gl_Position = vec4( aCoord, 1.0 ); }";
	const std::string fragment = "out vec4 FragColor; void main(void) { FragColor = vec4( 1.0 ); }";
	struct Case {
		std::string vertex;
		std::string fragment;
		std::string error;
	};
	for (const auto& c : std::vector<Case>{
			 { vertex, "void main(void) { undeclared = 1; }",
			   "Shader program TestProgram has a fragment shader that does not compile" },
			 { "void main(void) { gl_Position = 1; }", fragment,
			   "Shader program TestProgram has a vertex shader that does not compile" },
			 // Each compiles; the function has no body anywhere.
			 { vertex, "vec4 f(); out vec4 FragColor; void main(void) { FragColor = f(); }",
			   "Shader program TestProgram does not link" },
		 }) {
		SCOPED_TRACE(c.error);
		m_log.Clear();
		TestProgram program(c.vertex, c.fragment);
		try {
			program.Start();
			ADD_FAILURE() << "no error";
		}
		catch (const std::runtime_error& e) {
			EXPECT_EQ(std::string(e.what()), c.error);
		}
		EXPECT_EQ(program.GetProgram(), 0u);
		// The error and the compiler's own text are logged.
		const auto lines = Lines();
		ASSERT_EQ(lines.size(), 2u);
		const std::string prefix = Line(program, c.error + ":\n");
		EXPECT_EQ(lines[1].substr(0, prefix.size()), prefix);
		EXPECT_GT(lines[1].size(), prefix.size());
		while (glGetError() != GL_NO_ERROR) {
		}
	}
	// A good program built the same way works.
	TestProgram good(vertex, fragment);
	good.Start();
	EXPECT_NE(good.GetProgram(), 0u);
	good.Stop();
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OpenGLDisplayTest, ResizeRoundsTheViewportToEvenAndLogsIt) {
	std::vector<float> ratios;
	int owner = 0;
	m_gl->AddOnWindowResizeHandler(&owner, [&](float ratio) { ratios.push_back(ratio); });
	FBO* fbo = m_gl->CreateFBO();
	EXPECT_EQ(fbo->GetWidth(), 128u);
	m_log.Clear();

	// The same window size: nothing at all.
	m_gl->ResizeWindow(128, 96);
	EXPECT_TRUE(Lines().empty());
	EXPECT_TRUE(ratios.empty());

	m_gl->ResizeWindow(1023, 767);
	EXPECT_EQ(Lines(), std::vector<std::string>{ Line(*m_gl, "Resizing viewport to 1024x768") });
	EXPECT_EQ(m_gl->GetWindowWidth(), 1023);
	EXPECT_EQ(m_gl->GetWindowHeight(), 767);
	EXPECT_EQ(m_gl->GetViewportWidth(), 1024);
	EXPECT_EQ(m_gl->GetViewportHeight(), 768);
	EXPECT_EQ(ratios, std::vector<float>{ 0.75f });
	// Registered frame buffers follow the viewport.
	EXPECT_EQ(fbo->GetWidth(), 1024u);
	EXPECT_EQ(fbo->GetHeight(), 768u);
	GLint viewport[4] = {};
	glGetIntegerv(GL_VIEWPORT, viewport);
	EXPECT_EQ(viewport[2], 1024);
	EXPECT_EQ(viewport[3], 768);

	// Another window size with the same viewport.
	m_log.Clear();
	m_gl->ResizeWindow(1024, 768);
	EXPECT_EQ(m_gl->GetWindowWidth(), 1024);
	EXPECT_TRUE(Lines().empty());
	EXPECT_EQ(ratios.size(), 1u);

	// Pixels map onto device coordinates of the new viewport, unclamped.
	const auto check = [&](px_t in, float x, float y) {
		const auto out = m_gl->ToGLCoords(in);
		EXPECT_FLOAT_EQ(out.x, x) << in.ToString();
		EXPECT_FLOAT_EQ(out.y, y) << in.ToString();
	};
	check({ 0, 0 }, -1.0f, 1.0f);
	check({ 1024, 768 }, 1.0f, -1.0f);
	check({ 512, 192 }, 0.0f, 0.5f);
	check({ 2048, 1536 }, 3.0f, -3.0f);

	m_log.Clear();
	const std::string name = fbo->GetFullName();
	m_gl->DestroyFBO(fbo);
	EXPECT_EQ(Lines(), std::vector<std::string>{ Line(*m_gl, "Destroyed FBO " + name) });
	m_gl->RemoveOnWindowResizeHandler(&owner);
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Cameras take the viewport's aspect ratio into their projection only when
// told to: every resize of the viewport tells the camera of every scene,
// and a camera of its own ratio keeps it.
TEST(OpenGLCameraDisplayTest, AResizeRefreshesTheProjectionOfEveryScenesCamera) {
	OpenGL gl("cameras", 200, 100, false, false);
	Engine engine(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &gl, nullptr,
		nullptr, nullptr);
	gl.Start();
	scene::Scene world("World", scene::SCENE_TYPE_WORLD);
	scene::Scene other("Other", scene::SCENE_TYPE_WORLD);
	scene::Scene ui("UI", scene::SCENE_TYPE_UI);
	scene::Camera camera(scene::Camera::CT_ORTHOGRAPHIC);
	scene::Camera fixed(scene::Camera::CT_ORTHOGRAPHIC);
	fixed.SetAspectRatio(0.25f);
	world.SetCamera(&camera);
	other.SetCamera(&fixed);
	for (auto* scene : { &world, &other, &ui }) {
		gl.AddScene(scene);
	}
	// 2 x the height over the width in the first column.
	EXPECT_FLOAT_EQ(camera.GetProjectionMatrix()[0], 1.0f);
	for (const auto& [width, height, ratio] : std::vector<std::tuple<uint16_t, uint16_t, float>>{
			 { 100, 100, 1.0f }, { 400, 100, 0.25f }, { 200, 300, 1.5f } }) {
		gl.ResizeWindow(width, height);
		EXPECT_FLOAT_EQ(camera.GetProjectionMatrix()[0], 2.0f * ratio) << width << "x" << height;
		// The camera matrix too: as a camera made at this size has it.
		const scene::Camera fresh(scene::Camera::CT_ORTHOGRAPHIC);
		EXPECT_EQ(camera.GetMatrix(), fresh.GetMatrix()) << width << "x" << height;
		EXPECT_FLOAT_EQ(fixed.GetProjectionMatrix()[0], 0.5f);
	}

	for (auto* scene : { &world, &other, &ui }) {
		gl.RemoveScene(scene);
	}
	world.SetCamera(nullptr);
	other.SetCamera(nullptr);
	gl.Stop();
}

// Paints solid blocks with scissored clears; y counts from the bottom.
void PaintBlock(int x, int y, int w, int h, float r, float g, float b, float a) {
	glEnable(GL_SCISSOR_TEST);
	glScissor(x, y, w, h);
	glClearColor(r, g, b, a);
	glClear(GL_COLOR_BUFFER_BIT);
	glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
	glDisable(GL_SCISSOR_TEST);
}

TEST_F(OpenGLDisplayTest, FrameBufferClearedAndCapturedGivesTheExactPixels) {
	FBO* fbo = m_gl->CreateFBO();
	// Something left over is cleared by the next write.
	fbo->Write([]() { PaintBlock(0, 0, 128, 96, 1.0f, 1.0f, 1.0f, 1.0f); });
	fbo->Write([]() {
		PaintBlock(10, 10, 10, 10, 1.0f, 0.0f, 0.0f, 1.0f);
		PaintBlock(20, 10, 10, 10, 0.0f, 0.0f, 1.0f, 0.2f);
	});
	GLint src_alpha = 0;
	glGetIntegerv(GL_BLEND_SRC_ALPHA, &src_alpha);
	EXPECT_EQ(src_alpha, GL_SRC_ALPHA);
	GLint draw_framebuffer = -1;
	glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_framebuffer);
	EXPECT_EQ(draw_framebuffer, 0);

	Texture texture("target", 4, 4);
	const uint64_t updated = texture.GetUpdatedCount();
	fbo->CaptureToTexture(&texture, { 8, 8 }, { 30, 22 });
	ASSERT_EQ(texture.GetWidth(), 22u);
	ASSERT_EQ(texture.GetHeight(), 14u);
	EXPECT_GT(texture.GetUpdatedCount(), updated);
	ASSERT_EQ(texture.GetUpdatedAreas().size(), 1u);
	EXPECT_TRUE((texture.GetUpdatedAreas()[0] == Texture::updated_area_t{ 0, 0, 22, 14 }));
	const uint32_t red = RGBA(255, 0, 0, 255);
	const uint32_t blue = RGBA(0, 0, 255, 51);
	for (uint64_t y = 0; y < 14; y++) {
		for (uint64_t x = 0; x < 22; x++) {
			// Bitmap row 0 is frame-buffer row 8.
			const uint64_t fx = x + 8, fy = y + 8;
			uint32_t expected = 0;
			if (fy >= 10 && fy < 20 && fx >= 10 && fx < 20) {
				expected = red;
			}
			else if (fy >= 10 && fy < 20 && fx >= 20 && fx < 30) {
				expected = blue;
			}
			ASSERT_EQ(texture.GetPixel(x, y), expected) << x << "," << y;
		}
	}

	// Corners in the wrong order read nothing and empty the target.
	fbo->CaptureToTexture(&texture, { 30, 10 }, { 10, 20 });
	EXPECT_EQ(texture.GetWidth(), 0u);
	EXPECT_EQ(texture.GetHeight(), 10u);
	EXPECT_TRUE(texture.IsEmpty());

	// The whole picture into a new texture.
	std::unique_ptr<Texture> whole(fbo->CaptureToTexture());
	EXPECT_EQ(whole->GetFilename(), "FBOCapture");
	ASSERT_EQ(whole->GetWidth(), 128u);
	ASSERT_EQ(whole->GetHeight(), 96u);
	EXPECT_EQ(whole->GetPixel(0, 0), 0u);
	EXPECT_EQ(whole->GetPixel(15, 15), red);
	EXPECT_EQ(whole->GetPixel(29, 19), blue);
	EXPECT_EQ(whole->GetPixel(30, 19), 0u);

	// Resizing to the same size keeps the picture; another size reallocates.
	fbo->Resize(128, 96);
	fbo->CaptureToTexture(&texture, { 15, 15 }, { 16, 16 });
	EXPECT_EQ(texture.GetPixel(0, 0), red);
	fbo->Resize(64, 32);
	EXPECT_EQ(fbo->GetWidth(), 64u);
	std::unique_ptr<Texture> small(fbo->CaptureToTexture());
	EXPECT_EQ(small->GetWidth(), 64u);
	EXPECT_EQ(small->GetHeight(), 32u);

	m_gl->DestroyFBO(fbo);
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Into a new texture, and into one of that size whose pixels went to the
// renderer, which the read-back draws anew.
TEST_F(OpenGLDisplayTest, RenderToTextureDrawsThroughTheCaptureFrameBuffer) {
	Texture fresh("fresh", 0, 0);
	Texture given("given", 4, 2);
	given.GivePixelsWithUpload();
	m_gl->LoadTexture(&given, false);
	ASSERT_TRUE(given.IsReleased());
	for (Texture* texture : { &fresh, &given }) {
		SCOPED_TRACE(texture->GetFilename());
		m_gl->RenderToTexture(texture, { 0, 0 }, { 4, 2 }, []() { PaintBlock(1, 0, 1, 1, 0.0f, 1.0f, 0.0f, 1.0f); });
		ASSERT_EQ(texture->GetWidth(), 4u);
		ASSERT_EQ(texture->GetHeight(), 2u);
		for (uint64_t y = 0; y < 2; y++) {
			for (uint64_t x = 0; x < 4; x++) {
				EXPECT_EQ(texture->GetPixel(x, y), x == 1 && y == 0 ? RGBA(0, 255, 0, 255) : 0u) << x << "," << y;
			}
		}
	}
	// What was read goes up, and the pixels with it.
	m_gl->LoadTexture(&given, false);
	EXPECT_TRUE(given.IsReleased());
	EXPECT_EQ(GPUPixels(&given, 4, 2)[1], RGBA(0, 255, 0, 255));
}

TEST_F(OpenGLDisplayTest, RenderToGLTextureCopiesThePictureWithinTheGL) {
	GLuint name = 0;
	glGenTextures(1, &name);
	const auto size =
		m_gl->RenderToGLTexture(name, { 0, 0 }, { 4, 2 }, []() { PaintBlock(1, 0, 1, 1, 0.0f, 1.0f, 0.0f, 0.5f); });
	EXPECT_EQ(size, (types::Vec2<unsigned long long>(4, 2)));
	// The same bytes a read back into memory gives.
	Texture read;
	m_gl->RenderToTexture(&read, { 0, 0 }, { 4, 2 }, []() { PaintBlock(1, 0, 1, 1, 0.0f, 1.0f, 0.0f, 0.5f); });
	std::vector<uint32_t> pixels(8);
	m_gl->WithBindTexture(name, [&]() {
		glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
		GLint filter = 0;
		glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
		EXPECT_EQ(filter, GL_NEAREST);
	});
	for (uint64_t i = 0; i < 8; i++) {
		EXPECT_EQ(pixels[i], read.GetPixel(i % 4, i / 4)) << i;
	}
	EXPECT_NE(pixels[1], 0u);
	// An empty rectangle copies nothing.
	EXPECT_EQ(m_gl->RenderToGLTexture(name, { 3, 3 }, { 3, 5 }, []() {}), (types::Vec2<unsigned long long>(0, 2)));
	glDeleteTextures(1, &name);
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OpenGLDisplayTest, TexturesGoUpOnlyWhenTheyChangedAndOnlyWhereTheyChanged) {
	Texture texture("t", 4, 2);
	for (uint64_t y = 0; y < 2; y++) {
		for (uint64_t x = 0; x < 4; x++) {
			texture.SetPixel(x, y, RGBA(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 9, 255));
		}
	}
	// Never loaded: the empty texture stands in, as for no texture at all.
	const std::vector<uint32_t> transparent = { 0 };
	EXPECT_EQ(GPUPixels(&texture, 1, 1), transparent);
	EXPECT_EQ(GPUPixels(nullptr, 1, 1), transparent);

	m_gl->LoadTexture(&texture, false);
	const auto first = GPUPixels(&texture, 4, 2);
	EXPECT_EQ(first[5], RGBA(1, 1, 9, 255));
	EXPECT_TRUE(texture.GetUpdatedAreas().empty());
	m_gl->WithTexture(&texture, []() {
		GLint filter = 0;
		glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
		EXPECT_EQ(filter, GL_NEAREST);
	});

	// Changed pixels without a new update count stay where they were.
	for (uint64_t y = 0; y < 2; y++) {
		for (uint64_t x = 0; x < 4; x++) {
			texture.SetPixel(x, y, RGBA(200, 200, 200, 200));
		}
	}
	m_gl->LoadTexture(&texture, false);
	EXPECT_EQ(GPUPixels(&texture, 4, 2), first);

	// Two updated areas: only their pixels go up.
	texture.AddUpdatedArea({ 0, 0, 1, 1 });
	texture.AddUpdatedArea({ 3, 1, 4, 2 });
	m_gl->LoadTexture(&texture, false);
	auto expected = first;
	expected[0] = RGBA(200, 200, 200, 200);
	expected[7] = RGBA(200, 200, 200, 200);
	EXPECT_EQ(GPUPixels(&texture, 4, 2), expected);
	EXPECT_TRUE(texture.GetUpdatedAreas().empty());

	// An area reaching past the texture is cut to it.
	texture.SetPixel(2, 1, RGBA(1, 2, 3, 4));
	texture.AddUpdatedArea({ 2, 1, 10, 10 });
	m_gl->LoadTexture(&texture, false);
	expected[6] = RGBA(1, 2, 3, 4);
	expected[7] = RGBA(200, 200, 200, 200);
	EXPECT_EQ(GPUPixels(&texture, 4, 2), expected);

	// A new size goes up in full.
	texture.Resize(2, 2);
	texture.SetPixel(1, 1, RGBA(7, 7, 7, 7));
	m_gl->LoadTexture(&texture, true);
	EXPECT_EQ(GPUPixels(&texture, 2, 2), (std::vector<uint32_t>{ 0, 0, 0, RGBA(7, 7, 7, 7) }));
	m_gl->WithTexture(&texture, []() {
		GLint filter = 0;
		glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
		EXPECT_EQ(filter, GL_LINEAR);
	});

	// Unloading is queued until the end of the frame; twice, or for a
	// texture never loaded, does no harm.
	Texture never("never", 1, 1);
	m_gl->UnloadTexture(&texture);
	m_gl->UnloadTexture(&texture);
	m_gl->UnloadTexture(&never);
	EXPECT_EQ(GPUPixels(&texture, 2, 2)[3], RGBA(7, 7, 7, 7));
	m_gl->Iterate();
	EXPECT_EQ(GPUPixels(&texture, 1, 1), transparent);
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OpenGLDisplayTest, ATextureLoadedAfterItsUnloadWasQueuedKeepsItsCopyUploadedInFull) {
	// As when a texture is destroyed and a new one made at its address within
	// one frame: same pointer, same update count, other pixels.
	Texture texture("t", 2, 1);
	texture.SetPixel(0, 0, RGBA(1, 2, 3, 4));
	m_gl->LoadTexture(&texture, false);
	m_gl->UnloadTexture(&texture);
	texture.SetPixel(0, 0, RGBA(5, 6, 7, 8));
	m_gl->LoadTexture(&texture, false);
	m_gl->Iterate();
	EXPECT_EQ(GPUPixels(&texture, 2, 1)[0], RGBA(5, 6, 7, 8));
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OpenGLDisplayTest, ATextureBeyondTheDriversLimitGoesUpScaledDownByBlockMeans) {
	GLint max = 0;
	glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
	ASSERT_GT(max, 2);
	// One column and one row past a block of two: the edge texels take the
	// mean of what their block holds.
	const uint64_t width = static_cast<uint64_t>(max) + 1;
	Texture texture("wide", width, 3);
	for (uint64_t y = 0; y < 3; y++) {
		for (uint64_t x = 0; x < width; x++) {
			texture.SetPixel(x, y, y == 2 ? RGBA(0, 0, 0, 0) : RGBA(10, 20, 30, 40));
		}
	}
	texture.SetPixel(width - 1, 0, RGBA(200, 100, 50, 250));
	texture.SetPixel(width - 1, 1, RGBA(200, 100, 50, 250));
	texture.SetPixel(2, 0, RGBA(30, 40, 50, 60));
	m_gl->LoadTexture(&texture, false);
	const size_t w = static_cast<size_t>(max) / 2 + 1;
	auto pixels = GPUPixels(&texture, w, 2);
	EXPECT_EQ(pixels[0], RGBA(10, 20, 30, 40));
	EXPECT_EQ(pixels[1], RGBA(15, 25, 35, 45));
	EXPECT_EQ(pixels[w - 1], RGBA(200, 100, 50, 250));
	EXPECT_EQ(pixels[w], RGBA(0, 0, 0, 0));

	// Changed areas reach the scaled copy block by block, also an area that
	// covers part of a block; what lies outside them stays.
	for (uint64_t y = 0; y < 2; y++) {
		texture.SetPixel(0, y, RGBA(100, 100, 100, 100));
		texture.SetPixel(1, y, RGBA(100, 100, 100, 100));
	}
	texture.SetPixel(3, 1, RGBA(50, 60, 70, 80));
	texture.SetPixel(width - 1, 2, RGBA(4, 4, 4, 4));
	texture.AddUpdatedArea({ 0, 0, 2, 2 });
	texture.AddUpdatedArea({ 3, 1, 4, 2 });
	m_gl->LoadTexture(&texture, false);
	pixels = GPUPixels(&texture, w, 2);
	EXPECT_EQ(pixels[0], RGBA(100, 100, 100, 100));
	EXPECT_EQ(pixels[1], RGBA(25, 35, 45, 55));
	EXPECT_EQ(pixels[2 * w - 1], RGBA(0, 0, 0, 0));
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A texture given up on upload reaches the GL as a whole texture of the same
// pixels does, at full size and scaled down past the driver's limit, and
// keeps no pixels of its own afterwards.
TEST_F(OpenGLDisplayTest, ACellTextureGoesUpAsAWholeOneAndGivesItsPixelsUp) {
	GLint max = 0;
	glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
	ASSERT_GT(max, 64);
	constexpr uint64_t kCell = 8;
	for (const uint64_t width : { uint64_t{ 6 * kCell }, (static_cast<uint64_t>(max) / kCell + 3) * kCell }) {
		SCOPED_TRACE(width);
		const uint64_t height = 3 * kCell;
		Texture whole("whole", width, height);
		types::texture::CellTexture cells("cells", width, height, kCell);
		uint32_t v = 1;
		for (uint64_t y = 0; y < height; y++) {
			for (uint64_t x = 0; x < width; x++) {
				v = v * 1664525u + 1013904223u;
				// Every third cell is never written.
				if ((x / kCell + y / kCell) % 3 != 1) {
					whole.SetPixel(x, y, v);
					cells.SetPixel(x, y, v);
				}
			}
		}
		m_gl->LoadTexture(&whole, true);
		m_gl->LoadTexture(&cells, true);
		const size_t scale = width > static_cast<uint64_t>(max) ? 2 : 1;
		const size_t w = static_cast<size_t>(width / scale);
		const size_t h = static_cast<size_t>(height / scale);
		const auto expected = GPUPixels(&whole, w, h);
		EXPECT_TRUE(GPUPixels(&cells, w, h) == expected);
		EXPECT_NE(expected[1], 0u);
		EXPECT_TRUE(cells.IsReleased());
		EXPECT_EQ(cells.GetCellCount(), 0u);
		m_gl->WithTexture(&cells, []() {
			GLint filter = 0;
			glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
			EXPECT_EQ(filter, GL_LINEAR);
		});
		// Drawn again unchanged, it needs nothing; an upload it cannot give
		// any more is refused with its reason.
		m_gl->LoadTexture(&cells, true);
		m_gl->UnloadTexture(&cells);
		try {
			m_gl->LoadTexture(&cells, true);
			ADD_FAILURE();
		} catch (const std::runtime_error& e) {
			EXPECT_NE(std::string(e.what()).find("its pixels went to the renderer"), std::string::npos) << e.what();
		}
	}
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A texture whose owner draws it whole gives its pixels up with every
// upload, full or partial, and the GL's copy holds what was drawn.
TEST_F(OpenGLDisplayTest, ATextureDrawnWholeGivesItsPixelsUpWithEveryUpload) {
	GLint max = 0;
	glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
	Texture texture("frame", 3, 2);
	texture.GivePixelsWithUpload();
	texture.SetPixel(2, 1, RGBA(1, 2, 3, 4));
	m_gl->LoadTexture(&texture, false);
	EXPECT_EQ(texture.GetBitmap(), nullptr);
	EXPECT_EQ(GPUPixels(&texture, 3, 2), (std::vector<uint32_t>{ 0, 0, 0, 0, 0, RGBA(1, 2, 3, 4) }));
	// Unchanged, it needs nothing. Marked changed without being drawn anew,
	// it is refused where it is marked, and still needs nothing.
	m_gl->LoadTexture(&texture, false);
	EXPECT_THROW(texture.FullUpdate(), std::runtime_error);
	EXPECT_THROW(texture.AddUpdatedArea({ 0, 0, 1, 1 }), std::runtime_error);
	m_gl->LoadTexture(&texture, false);

	// Drawn anew at the same size: a partial upload of the whole.
	texture.Clear();
	texture.SetPixel(0, 0, RGBA(5, 6, 7, 8));
	m_gl->LoadTexture(&texture, false);
	EXPECT_EQ(texture.GetBitmap(), nullptr);
	EXPECT_EQ(GPUPixels(&texture, 3, 2), (std::vector<uint32_t>{ RGBA(5, 6, 7, 8), 0, 0, 0, 0, 0 }));

	// Past the driver's limit, scaled down first.
	Texture wide("wide", static_cast<uint64_t>(max) + 2, 2);
	wide.GivePixelsWithUpload();
	wide.SetPixel(0, 0, RGBA(8, 8, 8, 8));
	m_gl->LoadTexture(&wide, false);
	EXPECT_EQ(wide.GetBitmap(), nullptr);
	EXPECT_EQ(GPUPixels(&wide, static_cast<size_t>(max) / 2 + 1, 1)[0], RGBA(2, 2, 2, 2));

	// An upload in full that it can no longer give is refused with why.
	m_gl->UnloadTexture(&texture);
	try {
		m_gl->LoadTexture(&texture, false);
		ADD_FAILURE();
	} catch (const std::runtime_error& e) {
		EXPECT_NE(std::string(e.what()).find("went to the renderer"), std::string::npos) << e.what();
	}
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OpenGLDisplayTest, MipmappedTexturesGetTheirFilters) {
	Texture texture("m", 4, 4, Texture::TF_MIPMAPS);
	for (const bool linear : { true, false }) {
		texture.FullUpdate();
		texture.Resize(linear ? 4 : 8, 4);
		m_gl->LoadTexture(&texture, linear);
		m_gl->WithTexture(&texture, [linear]() {
			GLint filter = 0;
			glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
			EXPECT_EQ(filter, linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
			GLint level1 = 0;
			glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &level1);
			EXPECT_GT(level1, 0);
			GLfloat bias = 0.0f;
			glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, &bias);
			EXPECT_FLOAT_EQ(bias, -0.5f);
		});
	}
}

TEST_F(OpenGLDisplayTest, AGLErrorInTheFrameAbortsItWithTheCode) {
	Texture texture("t", 1, 1);
	m_gl->LoadTexture(&texture);
	m_gl->UnloadTexture(&texture);
	glEnable(0xffff);
	try {
		m_gl->Iterate();
		ADD_FAILURE() << "no error";
	}
	catch (const std::runtime_error& e) {
		EXPECT_EQ(std::string(e.what()), "OpenGL error occured in render loop, aborting: 1280");
	}
	// The unload queue waits for a frame that ends well.
	m_gl->WithTexture(&texture, []() {
		GLint width = 0;
		glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
		EXPECT_EQ(width, 1);
	});
	// The frame lock was released on the way out.
	bool ran = false;
	m_gl->WithRenderLock([&]() { ran = true; });
	EXPECT_TRUE(ran);
	m_gl->Iterate();
	EXPECT_EQ(GPUPixels(&texture, 1, 1), std::vector<uint32_t>{ 0 });
}

// A graphics module whose frames leave an invalid enum behind.
class FailingOpenGL : public OpenGL {
public:
	FailingOpenGL()
		: OpenGL("failing", 64, 64, false, false) {}
	void Iterate() override {
		glEnable(0xffff);
		OpenGL::Iterate();
	}
};

TEST(OpenGLDeathDisplayTest, AGLErrorEndsTheProgramWithTheAbortText) {
	test::TempDir prefix;
	config::Config config("torvin");
	const std::vector<std::string> args = { "torvin", "--prefix", prefix.Path() };
	std::vector<const char*> argv;
	for (const auto& arg : args) {
		argv.push_back(arg.c_str());
	}
	config.Parse(static_cast<int>(argv.size()), argv.data());
	test::ChildOutput out;
	EXPECT_EXIT(
		{
			out.Redirect();
			error_handler::Win32 handler;
			FailingOpenGL graphics;
			Engine engine(&config, &handler, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &graphics,
						  nullptr, nullptr, nullptr);
			engine.Run();
			std::exit(7);
		},
		::testing::ExitedWithCode(1), "");
	EXPECT_EQ(out.Read(), "OpenGL error occured in render loop, aborting: 1280\n");
}

TEST(OpenGLVersionDisplayTest, AContextBelow33IsRefusedAndEverythingReleased) {
	test::LogCapture log;
	// Mesa then offers an older context.
	setenv("MESA_GL_VERSION_OVERRIDE", "3.0", 1);
	OpenGL gl("old", 64, 64, false, false);
	try {
		gl.Start();
		ADD_FAILURE() << "no error";
	}
	catch (const std::runtime_error& e) {
		const std::string text = e.what();
		const std::string start = "OpenGL 3.3 or newer is required, but this system offers only OpenGL 3.0";
		EXPECT_EQ(text.substr(0, start.size()), start);
	}
	unsetenv("MESA_GL_VERSION_OVERRIDE");
	const auto lines = log.Lines();
	ASSERT_FALSE(lines.empty());
	EXPECT_NE(lines.back().find("> Deinitializing SDL2"), std::string::npos) << lines.back();
	EXPECT_TRUE(gl.GetShaderPrograms().empty());

	// A later start gets a proper context.
	gl.Start();
	EXPECT_EQ(gl.GetShaderPrograms().size(), 3u);
	gl.Stop();
}

}  // namespace
