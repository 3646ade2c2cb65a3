#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/opengl/OpenGL.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Scene.h"
#include "types/texture/Texture.h"

namespace test {

// A started graphics module with a world scene, seen from straight ahead by
// an orthographic camera and lit by one light, and a 2 x 2 texture of four
// colours, one of them half transparent, for the meshes put into it. Frames
// are drawn as the module draws them and read back before any swap.
class LitWorld {
public:
	LitWorld(const char* title, uint16_t width, uint16_t height);
	~LitWorld();

	graphics::opengl::OpenGL& GL() { return *m_gl; }

	// Clears the window and runs every routine, under the frame lock.
	void Draw();
	// Bottom row first, four bytes a pixel.
	std::vector<unsigned char> ReadColors() const;
	std::vector<float> ReadDepths() const;
	// Frames the world routine served from its kept background picture.
	uint64_t Restores() const;

	scene::Scene world { "world", scene::SCENE_TYPE_WORLD };
	scene::Camera camera { scene::Camera::CT_ORTHOGRAPHIC };
	scene::Light light;
	types::texture::Texture texture { "terrain", 2, 2 };

private:
	const uint16_t m_width;
	const uint16_t m_height;
	std::unique_ptr<graphics::opengl::OpenGL> m_gl;
};

}  // namespace test
