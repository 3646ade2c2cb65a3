/*
 * Brings its GPU scenes up to date and then draws them with the orthographic program in the order
 * they were added. AcceptsScene admits one scene type, which Iterate checks again as it draws.
 */
#include "graphics/opengl/routine/UI.h"

#include <GL/glew.h>

#include <stdexcept>
#include <string>

#include "graphics/opengl/Scene.h"
#include "graphics/opengl/shader_program/Orthographic.h"
#include "scene/Scene.h"

namespace graphics {
namespace opengl {
namespace routine {

UI::UI(OpenGL* opengl, shader_program::Orthographic* orthographic)
	: Routine(opengl)
	, m_orthographic(orthographic) {}

// Reads the scene's type, so AddScene and RemoveScene need a non-null scene that still exists.
bool UI::AcceptsScene(scene::Scene* scene) const {
	return scene->GetType() == scene::SCENE_TYPE_UI;
}

Actor* UI::CreateActor(scene::actor::Actor*) {
	throw std::runtime_error("shouldn't be here");
}

void UI::Iterate() {
	// Every scene is updated before the first one is drawn.
	for (auto* gl_scene : m_gl_scenes) {
		gl_scene->Update();
	}
	glDisable(GL_DEPTH_TEST);
	for (auto* gl_scene : m_gl_scenes) {
		const auto type = gl_scene->GetScene()->GetType();
		if (type != scene::SCENE_TYPE_UI) {
			throw std::runtime_error("unknown scene type " + std::to_string(type));
		}
		gl_scene->Draw(m_orthographic);
	}
	glEnable(GL_DEPTH_TEST);
}

}  // namespace routine
}  // namespace opengl
}  // namespace graphics
