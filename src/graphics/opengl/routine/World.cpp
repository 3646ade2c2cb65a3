#include "graphics/opengl/routine/World.h"

#include <GL/glew.h>

#include "graphics/opengl/Scene.h"
#include "graphics/opengl/shader_program/Orthographic.h"
#include "graphics/opengl/shader_program/OrthographicData.h"

namespace graphics {
namespace opengl {
namespace routine {

World::World(OpenGL* opengl,
	const scene::scene_type_t scene_type,
	shader_program::Orthographic* orthographic,
	shader_program::OrthographicData* data)
	: Routine(opengl)
	, m_scene_type(scene_type)
	, m_orthographic(orthographic)
	, m_data(data) {}

bool World::AcceptsScene(scene::Scene* scene) const {
	return scene->GetType() == m_scene_type;
}

void World::Iterate() {
	for (auto* gl_scene : m_gl_scenes) {
		gl_scene->Update();
	}
	// World scenes are depth-tested only against each other.
	glClear(GL_DEPTH_BUFFER_BIT);
	glEnable(GL_CULL_FACE);
	glCullFace(GL_FRONT);
	for (auto* gl_scene : m_gl_scenes) {
		gl_scene->Draw(m_orthographic);
	}
	glDisable(GL_CULL_FACE);
	for (auto* gl_scene : m_gl_scenes) {
		gl_scene->Draw(m_data);
	}
}

}  // namespace routine
}  // namespace opengl
}  // namespace graphics
