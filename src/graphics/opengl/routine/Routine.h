#pragma once

#include <vector>

#include "common/Module.h"

namespace scene {
class Scene;
namespace actor {
class Actor;
}
}  // namespace scene

namespace graphics {
namespace opengl {

class OpenGL;
class Scene;
class Actor;

namespace routine {

// Draws one kind of scene: keeps the scenes handed to it, one GPU scene for
// each, and draws them once per frame in the order they were added.
class Routine : public common::Module {
	TORVIN_CLASS(common::Module, "Routine")

public:
	explicit Routine(OpenGL* opengl);
	Routine(const Routine&) = delete;
	Routine& operator=(const Routine&) = delete;
	// Deletes the GPU scenes; the scenes are not touched.
	~Routine() override;

	// Asked for scene actors the GPU scene does not build itself.
	virtual Actor* CreateActor(scene::actor::Actor* actor);
	virtual bool AcceptsScene(scene::Scene* scene) const = 0;

	void AddScene(scene::Scene* scene);
	void RemoveScene(scene::Scene* scene);
	virtual void OnWindowResize();

	const std::vector<scene::Scene*>& GetScenes() const { return m_scenes; }
	const std::vector<Scene*>& GetGLScenes() const { return m_gl_scenes; }

protected:
	OpenGL* const m_opengl;
	std::vector<scene::Scene*> m_scenes;
	std::vector<Scene*> m_gl_scenes;
};

}  // namespace routine
}  // namespace opengl
}  // namespace graphics
