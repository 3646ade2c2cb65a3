// What the two shader programs draw: a quad through each combination of
// render flags that changes the picture, read back from a frame buffer.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "graphics/opengl/OpenGL.h"
#include "graphics/opengl/shader_program/Orthographic.h"
#include "graphics/opengl/shader_program/OrthographicData.h"
#include "scene/actor/Actor.h"
#include "support/LogCapture.h"
#include "types/texture/Texture.h"

namespace {

using graphics::opengl::OpenGL;
using graphics::opengl::shader_program::Orthographic;
using graphics::opengl::shader_program::OrthographicData;
using scene::actor::Actor;
using types::texture::Texture;

typedef std::array<float, 16> mat4_t;
constexpr mat4_t IDENTITY = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
constexpr mat4_t ZERO = {};
constexpr mat4_t HALF = { 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };

constexpr uint16_t WIDTH = 128;
constexpr uint16_t HEIGHT = 96;

// A pixel of the frame buffer (y from the bottom) and the colour it must have.
struct Probe {
	uint64_t x;
	uint64_t y;
	std::array<int, 4> rgba;
};

struct DrawCase {
	const char* name;
	Actor::render_flag_t flags;
	std::array<float, 4> vertex_tint = { 1, 1, 1, 1 };
	std::array<float, 3> normal = { 0, 0, 1 };
	mat4_t world = IDENTITY;
	mat4_t instance = IDENTITY;
	std::array<float, 4> tint = { 1, 1, 1, 1 };
	std::array<float, 6> light_pos = { 0, 0, 1, 0, 0, 1 };
	std::array<float, 8> light_color = { 0, 0, 0, 0, 0, 0, 0, 0 };
	std::array<float, 2> position = { 0, 0 };
	std::array<float, 3> area_min = { 0, 0, 0 };
	std::array<float, 3> area_max = { 0, 0, 0 };
	// The texture's one pixel.
	std::array<uint8_t, 4> texel = { 200, 100, 50, 255 };
	std::vector<Probe> probes;
};

void PrintTo(const DrawCase& c, std::ostream* os) {
	*os << c.name;
}

constexpr uint64_t CX = WIDTH / 2;
constexpr uint64_t CY = HEIGHT / 2;

// clamp(c * 1.1 - 0.1) of an 8-bit channel, back in 8 bits.
int Graded(float channel) {
	const float v = channel / 255.0f * 1.1f - 0.1f;
	return static_cast<int>((v < 0 ? 0 : v > 1 ? 1 : v) * 255.0f + 0.5f);
}

const std::vector<DrawCase> s_draw_cases = {
	// Cached pictures: raw coordinates (the zero matrices would hide the
	// quad), texture times vertex tint, no light (all lights are black).
	{ .name = "RawCoordinatesWithoutLight",
	  .flags = Actor::RF_IGNORE_LIGHTING | Actor::RF_IGNORE_CAMERA,
	  .vertex_tint = { 1, 0.5f, 1, 1 },
	  .world = ZERO,
	  .instance = ZERO,
	  .probes = { { CX, CY, { 200, 50, 50, 255 } }, { 0, 0, { 200, 50, 50, 255 } } } },
	// Two white lights of alpha 0 are pure ambient light of 1: only gamma
	// and contrast change the texel.
	{ .name = "AmbientLightThenGammaAndContrast",
	  .flags = 0,
	  .light_color = { 1, 1, 1, 0, 1, 1, 1, 0 },
	  .probes = { { CX, CY, { Graded(200), Graded(100), Graded(50), 255 } } } },
	// A directional white light along the normal, the other one black: half
	// of the light, since the sum is divided by two.
	{ .name = "DirectionalLightIsHalved",
	  .flags = 0,
	  .light_pos = { 0, 0, 5, 1, 0, 0 },
	  .light_color = { 1, 1, 1, 1, 0, 0, 0, 0 },
	  .texel = { 255, 255, 255, 255 },
	  .probes = { { CX, CY, { 115, 115, 115, 255 } } } },
	// A normal facing away gets no directional light at all.
	{ .name = "LightFromBehindGivesNothing",
	  .flags = 0,
	  .normal = { 0, 0, -1 },
	  .light_pos = { 0, 0, 5, 1, 0, 0 },
	  .light_color = { 1, 1, 1, 1, 0, 0, 0, 0 },
	  .texel = { 255, 255, 255, 255 },
	  .probes = { { CX, CY, { 0, 0, 0, 255 } } } },
	{ .name = "TintUniform",
	  .flags = Actor::RF_USE_TINT | Actor::RF_IGNORE_LIGHTING | Actor::RF_IGNORE_CAMERA,
	  .tint = { 0.5f, 1, 0, 1 },
	  .probes = { { CX, CY, { 100, 100, 0, 255 } } } },
	// The instance matrix (here half size) applies after the world matrix.
	{ .name = "WorldTimesInstance",
	  .flags = Actor::RF_IGNORE_LIGHTING,
	  .instance = HALF,
	  .probes = { { CX, CY, { 200, 100, 50, 255 } }, { 5, 5, { 0, 0, 0, 0 } } } },
	// The offset moves the whole quad right by half the screen width.
	{ .name = "PositionOffset",
	  .flags = Actor::RF_USE_POSITION | Actor::RF_IGNORE_LIGHTING | Actor::RF_IGNORE_CAMERA,
	  .position = { 1, 0 },
	  .probes = { { 10, CY, { 0, 0, 0, 0 } }, { WIDTH - 10, CY, { 200, 100, 50, 255 } } } },
	// The kept range in y runs from the maximum's y up to the minimum's y.
	{ .name = "AreaLimits",
	  .flags = Actor::RF_USE_AREA_LIMITS | Actor::RF_IGNORE_LIGHTING | Actor::RF_IGNORE_CAMERA,
	  .area_min = { -0.5f, 0.5f, 0 },
	  .area_max = { 0.5f, -0.5f, 0 },
	  .probes = { { CX, CY, { 200, 100, 50, 255 } },
				  { CX, HEIGHT - 10, { 0, 0, 0, 0 } },
				  { CX, 10, { 0, 0, 0, 0 } },
				  { WIDTH - 10, CY, { 0, 0, 0, 0 } },
				  { 10, CY, { 0, 0, 0, 0 } } } },
	// In a frame buffer a half-transparent picture keeps alpha 0.5 (not 0.25)
	// while its colour is blended as usual.
	{ .name = "AlphaAccumulatesInFrameBuffers",
	  .flags = Actor::RF_IGNORE_LIGHTING | Actor::RF_IGNORE_CAMERA,
	  .vertex_tint = { 1, 1, 1, 0.5f },
	  .probes = { { CX, CY, { 100, 50, 25, 128 } } } },
};

class ShaderProgramDisplayTest : public ::testing::Test {
protected:
	void SetUp() override {
		m_gl = std::make_unique<OpenGL>("shader test", WIDTH, HEIGHT, false, false);
		m_gl->Start();
		glGenBuffers(2, m_buffers);
	}
	void TearDown() override {
		glDeleteBuffers(2, m_buffers);
		m_gl->Stop();
	}

	// Draws the index buffer's two triangles with the program.
	template <typename Setup>
	void DrawQuad(graphics::opengl::shader_program::ShaderProgram* program, const void* vertices, size_t size,
				  const Setup& setup) {
		static const uint32_t indices[6] = { 0, 1, 2, 0, 2, 3 };
		m_gl->WithBindBuffers(m_buffers[0], m_buffers[1], [&]() {
			glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size), vertices, GL_STATIC_DRAW);
			glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
			m_gl->WithShaderProgram(program, [&]() {
				setup();
				glDrawElementsInstanced(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr, 1);
			});
		});
	}

	test::LogCapture m_log;
	std::unique_ptr<OpenGL> m_gl;
	GLuint m_buffers[2] = {};
};

class OrthographicDrawTest
	: public ShaderProgramDisplayTest
	, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(OrthographicDrawTest, DrawsWhatTheFlagsAsk) {
	const DrawCase& c = GetParam();
	auto* program = static_cast<Orthographic*>(m_gl->GetShaderPrograms()[0]);

	Texture texel("texel", 1, 1);
	texel.SetPixel(0, 0, c.texel[0] | (c.texel[1] << 8) | (c.texel[2] << 16) | (static_cast<uint32_t>(c.texel[3]) << 24));
	m_gl->LoadTexture(&texel, false);

	// Full-screen quad: coordinate, texture coordinate, tint, normal.
	std::vector<float> vertices;
	for (const auto& corner : std::vector<std::array<float, 2>>{ { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } }) {
		vertices.insert(vertices.end(), { corner[0], corner[1], 0.0f, (corner[0] + 1) / 2, (corner[1] + 1) / 2 });
		vertices.insert(vertices.end(), c.vertex_tint.begin(), c.vertex_tint.end());
		vertices.insert(vertices.end(), c.normal.begin(), c.normal.end());
	}
	ASSERT_EQ(vertices.size() * sizeof(float), 4u * Orthographic::STRIDE);

	Texture picture;
	m_gl->RenderToTexture(&picture, { 0, 0 }, { WIDTH, HEIGHT }, [&]() {
		m_gl->WithTexture(&texel, [&]() {
			DrawQuad(program, vertices.data(), vertices.size() * sizeof(float), [&]() {
				const auto& u = program->uniforms;
				glUniformMatrix4fv(u.uWorld, 1, GL_TRUE, c.world.data());
				glUniformMatrix4fv(u.uInstances, 1, GL_TRUE, c.instance.data());
				glUniform1ui(u.uFlags, c.flags);
				glUniform1i(u.uTexture, 0);
				glUniform4fv(u.uTintColor, 1, c.tint.data());
				glUniform3fv(u.uLightPos, 2, c.light_pos.data());
				glUniform4fv(u.uLightColor, 2, c.light_color.data());
				glUniform2fv(u.uPosition, 1, c.position.data());
				glUniform3fv(u.uAreaLimitsMin, 1, c.area_min.data());
				glUniform3fv(u.uAreaLimitsMax, 1, c.area_max.data());
			});
		});
	});
	ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
	ASSERT_EQ(picture.GetWidth(), WIDTH);
	for (const auto& probe : c.probes) {
		const uint32_t pixel = picture.GetPixel(probe.x, probe.y);
		for (size_t i = 0; i < 4; i++) {
			EXPECT_NEAR(static_cast<int>((pixel >> (8 * i)) & 0xff), probe.rgba[i], 1)
				<< "channel " << i << " at " << probe.x << "," << probe.y;
		}
	}
}

INSTANTIATE_TEST_SUITE_P(
	Cases, OrthographicDrawTest, ::testing::ValuesIn(s_draw_cases), [](const auto& info) {
		return std::string(info.param.name);
	});

TEST_F(ShaderProgramDisplayTest, DataProgramWritesTheValueUnchanged) {
	auto* program = static_cast<OrthographicData*>(m_gl->GetShaderPrograms()[1]);
	GLuint framebuffer = 0, color = 0;
	glGenFramebuffers(1, &framebuffer);
	glGenTextures(1, &color);
	glBindTexture(GL_TEXTURE_2D, color);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_R32UI, WIDTH, HEIGHT, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, nullptr);
	glBindTexture(GL_TEXTURE_2D, 0);
	glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
	glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
	ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
	glDisable(GL_DEPTH_TEST);

	for (const uint32_t value : { 1u, 123456u, 16777216u }) {
		SCOPED_TRACE(value);
		const GLuint zero[4] = {};
		glClearBufferuiv(GL_COLOR, 0, zero);
		// Coordinate and data value; the world matrix halves the quad.
		struct {
			float x, y, z;
			uint32_t data;
		} vertices[4] = { { -1, -1, 0, value }, { 1, -1, 0, value }, { 1, 1, 0, value }, { -1, 1, 0, value } };
		static_assert(sizeof(vertices) == 4 * OrthographicData::STRIDE);
		DrawQuad(program, vertices, sizeof(vertices), [&]() {
			glUniformMatrix4fv(program->uniforms.uWorld, 1, GL_TRUE, HALF.data());
			glUniformMatrix4fv(program->uniforms.uInstances, 1, GL_TRUE, IDENTITY.data());
		});
		GLuint centre = 0, corner = 7;
		glReadPixels(CX, CY, 1, 1, GL_RED_INTEGER, GL_UNSIGNED_INT, &centre);
		glReadPixels(1, 1, 1, 1, GL_RED_INTEGER, GL_UNSIGNED_INT, &corner);
		EXPECT_EQ(centre, value);
		EXPECT_EQ(corner, 0u);
	}
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

	glEnable(GL_DEPTH_TEST);
	glBindFramebuffer(GL_FRAMEBUFFER, 0);
	glDeleteTextures(1, &color);
	glDeleteFramebuffers(1, &framebuffer);
}

}  // namespace
