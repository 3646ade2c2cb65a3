/*
 * Keeps two parallel lists, the accepted scenes and the GPU scenes made for them, in which equal
 * indexes belong together. Derived routines decide through AcceptsScene what gets in and walk the
 * GPU scenes when they draw.
 */
#include "graphics/opengl/routine/Routine.h"

#include <algorithm>

#include "graphics/opengl/Scene.h"

namespace graphics {
namespace opengl {
namespace routine {

Routine::Routine(OpenGL* opengl)
	: m_opengl(opengl) {}

Routine::~Routine() {
	for (auto* gl_scene : m_gl_scenes) {
		delete gl_scene;
	}
}

Actor* Routine::CreateActor(scene::actor::Actor*) {
	return nullptr;
}

void Routine::AddScene(scene::Scene* scene) {
	if (!AcceptsScene(scene)) {
		return;
	}
	m_scenes.push_back(scene);
	m_gl_scenes.push_back(new Scene(m_opengl, scene, this));
}

void Routine::RemoveScene(scene::Scene* scene) {
	if (!AcceptsScene(scene)) {
		return;
	}
	const auto it = std::find(m_scenes.begin(), m_scenes.end(), scene);
	if (it == m_scenes.end()) {
		return;
	}
	// Taken before erase invalidates the iterator; removing the same index from both lists keeps
	// the pairs aligned.
	const auto index = it - m_scenes.begin();
	m_scenes.erase(it);
	delete m_gl_scenes[index];
	m_gl_scenes.erase(m_gl_scenes.begin() + index);
}

void Routine::OnWindowResize() {
	for (auto* gl_scene : m_gl_scenes) {
		gl_scene->OnWindowResize();
	}
}

}  // namespace routine
}  // namespace opengl
}  // namespace graphics
