/*
 * Sets up a real OpenGL module with one lit scene, draws single frames on request and reads
 * colours or depths back from the back buffer. The constructor fills camera, light and texture
 * before the scene is added, and Draw must come before a read for the pixels to mean anything.
 */
#include "support/LitWorld.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include "graphics/opengl/routine/World.h"
#include "types/Color.h"

namespace test {

LitWorld::LitWorld(const char* title, const uint16_t width, const uint16_t height)
	: m_width(width)
	, m_height(height)
	, m_gl(std::make_unique<graphics::opengl::OpenGL>(title, width, height, false, false)) {
	m_gl->Start();
	// The ratio is height over width, so a 200 x 100 window gives 0.5.
	camera.SetAspectRatio(static_cast<float>(height) / width);
	camera.SetAngle({ 0.0f, 0.0f, 0.0f });
	world.SetCamera(&camera);
	light.SetPosition({ 0.4f, 1.0f, 0.6f });
	light.SetColor(types::Color(1.0f, 0.9f, 0.8f, 0.6f));
	world.AddLight(&light);
	texture.SetPixel(0, 0, 0xff2080e0u);
	texture.SetPixel(1, 0, 0xff40c020u);
	texture.SetPixel(0, 1, 0xffe0a010u);
	texture.SetPixel(1, 1, 0x80ffffffu);
	m_gl->AddScene(&world);
}

LitWorld::~LitWorld() {
	// The scene is a member, so the module has to let go of it before it is stopped and the
	// members are destroyed.
	m_gl->RemoveScene(&world);
	m_gl->Stop();
}

void LitWorld::Draw() {
	m_gl->WithRenderLock([this]() {
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		for (auto* routine : m_gl->GetRoutines()) {
			routine->Iterate();
		}
	});
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

std::vector<unsigned char> LitWorld::ReadColors() const {
	std::vector<unsigned char> pixels(static_cast<size_t>(m_width) * m_height * 4);
	glReadBuffer(GL_BACK);
	// Rows are packed without padding, to match the vector: 8 x 4 pixels take 128 bytes.
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
	return pixels;
}

std::vector<float> LitWorld::ReadDepths() const {
	std::vector<float> depths(static_cast<size_t>(m_width) * m_height);
	glReadBuffer(GL_BACK);
	glPixelStorei(GL_PACK_ALIGNMENT, 4);
	glReadPixels(0, 0, m_width, m_height, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
	return depths;
}

uint64_t LitWorld::Restores() const {
	// The cast is unchecked and relies on the world routine being first in the list.
	return static_cast<graphics::opengl::routine::World*>(m_gl->GetRoutines().front())
		->GetBackgroundCache()
		.GetRestoreCount();
}

}  // namespace test
