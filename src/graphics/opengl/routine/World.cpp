/*
 * Draws the scenes of one type twice per frame, first for colour and then with the data program,
 * after updating them all. It also owns the background cache, which it lends to a single draw.
 */
#include "graphics/opengl/routine/World.h"

#include <GL/glew.h>

#include "graphics/opengl/OpenGL.h"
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
	, m_data(data)
	, m_background(opengl) {}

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
	const auto& routines = m_opengl->GetRoutines();
	// The cache goes only to the first scene of the frame's first routine; any later draw would
	// find earlier output already in the window.
	const bool starts_frame = !routines.empty() && routines.front() == this;
	for (size_t i = 0; i < m_gl_scenes.size(); i++) {
		m_gl_scenes[i]->Draw(m_orthographic, starts_frame && i == 0 ? &m_background : nullptr);
	}
	// The data pass runs without culling, so it covers faces of either winding.
	glDisable(GL_CULL_FACE);
	for (auto* gl_scene : m_gl_scenes) {
		gl_scene->Draw(m_data);
	}
}

void World::OnWindowResize() {
	Routine::OnWindowResize();
	// A picture kept for the old window size must not be reused.
	m_background.Invalidate();
}

}  // namespace routine
}  // namespace opengl
}  // namespace graphics
