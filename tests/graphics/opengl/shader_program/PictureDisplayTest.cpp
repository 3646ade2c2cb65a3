// The picture program draws a render cache's picture exactly as the
// orthographic program does with raw coordinates and without light.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "graphics/opengl/OpenGL.h"
#include "graphics/opengl/shader_program/Orthographic.h"
#include "graphics/opengl/shader_program/Picture.h"
#include "scene/actor/Actor.h"
#include "support/LogCapture.h"
#include "types/texture/Texture.h"

namespace {

using graphics::opengl::shader_program::Orthographic;
using graphics::opengl::shader_program::Picture;
using graphics::opengl::shader_program::ShaderProgram;
using scene::actor::Actor;
using types::texture::Texture;

constexpr uint16_t kPictureW = 128;
constexpr uint16_t kPictureH = 96;

typedef std::vector<unsigned char> pixels_t;

// The bool parameter goes straight to LoadTexture: false gives the case named Nearest, true the
// one named Linear. Both programs are compared under the same setting.
class PictureDisplayTest : public ::testing::TestWithParam<bool> {
protected:
	// Start comes before the first GL call, since glGenBuffers needs a current context. The
	// texture is filled before LoadTexture so that the upload carries the pattern.
	void SetUp() override {
		m_gl = std::make_unique<graphics::opengl::OpenGL>("picture", kPictureW, kPictureH, false, false);
		m_gl->Start();
		glGenBuffers(2, m_buffers);
		// Uneven colours and alphas, so that filtering, tint and blending all
		// show in the last bits.
		for (uint64_t y = 0; y < m_texture.GetHeight(); y++) {
			for (uint64_t x = 0; x < m_texture.GetWidth(); x++) {
				// Each channel wraps at 256. For x=12, y=6 red is 12*53 + 6*17 = 738, and 738 &
				// 0xff = 226.
				const uint32_t r = (x * 53 + y * 17) & 0xff;
				const uint32_t g = (x * 29 + y * 71 + 40) & 0xff;
				const uint32_t b = (x * 97 + y * 5 + 90) & 0xff;
				const uint32_t a = (x * 37 + y * 61 + 10) & 0xff;
				// Red sits in the lowest byte and alpha in the highest.
				m_texture.SetPixel(x, y, r | (g << 8) | (b << 16) | (a << 24));
			}
		}
		m_gl->LoadTexture(&m_texture, GetParam());
	}
	// The texture and buffers are released while the context still exists, so Stop must stay last.
	void TearDown() override {
		m_gl->UnloadTexture(&m_texture);
		glDeleteBuffers(2, m_buffers);
		m_gl->Stop();
	}

	// A quad off the pixel grid with a different tint at each corner, over a
	// background it blends with, as the UI routine draws a cached picture.
	pixels_t Draw(ShaderProgram* program, const std::function<void()>& setup) {
		glClearColor(0.3f, 0.55f, 0.1f, 1.0f);
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		// The clear colour is context state that outlives this call, so it goes back to zero once
		// the background is laid down.
		glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
		const std::array<std::array<float, 4>, 4> tints = {
			{ { 1.0f, 0.9f, 0.8f, 1.0f }, { 0.7f, 1.0f, 0.6f, 0.9f }, { 1.0f, 1.0f, 1.0f, 0.5f }, { 0.2f, 0.4f, 1.0f, 1.0f } }
		};
		const std::array<std::array<float, 2>, 4> corners = {
			{ { -0.83f, -0.71f }, { 0.77f, -0.69f }, { 0.81f, 0.93f }, { -0.79f, 0.87f } }
		};
		std::vector<float> vertices;
		for (size_t i = 0; i < 4; i++) {
			// Twelve floats per vertex: coordinate (3), texture coordinate (2), tint (4) and
			// normal (3). Texture coordinates map -1..1 onto 0..1, so x = -0.83 gives 0.085.
			vertices.insert(vertices.end(), { corners[i][0], corners[i][1], 0.25f, (corners[i][0] + 1) / 2, (corners[i][1] + 1) / 2 });
			vertices.insert(vertices.end(), tints[i].begin(), tints[i].end());
			vertices.insert(vertices.end(), { 0.0f, 0.0f, 1.0f });
		}
		static const uint32_t indices[6] = { 0, 1, 2, 0, 2, 3 };
		// Without depth testing the quad's z of 0.25 cannot decide whether it shows. The test is
		// enabled again after the draw.
		glDisable(GL_DEPTH_TEST);
		m_gl->WithBindBuffers(m_buffers[0], m_buffers[1], [&]() {
			glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
				GL_STATIC_DRAW);
			glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
			m_gl->WithShaderProgram(program, [&]() {
				m_gl->WithTexture(&m_texture, [&]() {
					// glUniform calls act on the program in use, so setup has to run inside
					// WithShaderProgram and before the draw call.
					setup();
					glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
				});
			});
		});
		glEnable(GL_DEPTH_TEST);
		EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
		pixels_t pixels(static_cast<size_t>(kPictureW) * kPictureH * 4);
		// The picture is read from the back buffer, where it was just drawn, before anything swaps
		// it away.
		glReadBuffer(GL_BACK);
		// Rows are packed without padding, which the buffer size of width * height * 4 bytes
		// counts on.
		glPixelStorei(GL_PACK_ALIGNMENT, 1);
		glReadPixels(0, 0, kPictureW, kPictureH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
		return pixels;
	}

	std::unique_ptr<graphics::opengl::OpenGL> m_gl;
	test::LogCapture m_log;
	Texture m_texture { "picture", 13, 7 };
	GLuint m_buffers[2] = {};
};

// Draws the same quad twice on the same background and demands identical bytes, with no tolerance.
TEST_P(PictureDisplayTest, GivesTheOrthographicProgramsPixels) {
	const auto& programs = m_gl->GetShaderPrograms();
	// The cast is unchecked and relies on the orthographic program being first in the list.
	auto* orthographic = static_cast<Orthographic*>(programs[0]);
	auto* picture = m_gl->GetPictureProgram();
	ASSERT_EQ(picture->GetType(), ShaderProgram::PT_PICTURE);
	const pixels_t expected = Draw(orthographic, [&]() {
		glUniform1ui(orthographic->uniforms.uFlags, Actor::RF_IGNORE_LIGHTING | Actor::RF_IGNORE_CAMERA);
	});
	// The picture program gets no uniforms from the test; it must match without any flags.
	const pixels_t got = Draw(picture, []() {});
	ASSERT_EQ(got.size(), expected.size());
	// Counting the differing bytes keeps a failure down to one number instead of a dump of two
	// 49152-byte vectors.
	size_t differing = 0;
	for (size_t i = 0; i < got.size(); i++) {
		differing += got[i] != expected[i] ? 1 : 0;
	}
	EXPECT_EQ(differing, 0u);
	// The picture really was drawn over the background.
	EXPECT_NE(got[(static_cast<size_t>(kPictureH / 2) * kPictureW + kPictureW / 2) * 4], got[0]);
}

INSTANTIATE_TEST_SUITE_P(Filtering, PictureDisplayTest, ::testing::Values(false, true),
	[](const auto& info) { return info.param ? "Linear" : "Nearest"; });

}  // namespace
