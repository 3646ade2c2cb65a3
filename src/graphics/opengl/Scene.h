#pragma once

#include <map>
#include <vector>

#include "common/Class.h"

namespace common {
class ObjectLink;
}
namespace scene {
class Scene;
namespace actor {
class Actor;
}
}  // namespace scene

namespace graphics {
namespace opengl {

class OpenGL;
class Actor;
class BackgroundCache;
namespace routine {
class Routine;
}
namespace shader_program {
class ShaderProgram;
}

// The GPU side of one scene: one GPU actor per drawable scene actor, kept in
// step with the scene once per frame and drawn in depth order.
class Scene : public common::Class {
	TORVIN_CLASS(common::Class, "Scene")

public:
	Scene(OpenGL* opengl, scene::Scene* scene, routine::Routine* routine);
	Scene(const Scene&) = delete;
	Scene& operator=(const Scene&) = delete;
	// Releases every GPU actor; scene actors that are still alive lose their
	// link so that another GPU scene can give them a new one.
	~Scene() override;

	void Update();
	// With a background cache, the first actor drawn goes through it when
	// it is a mesh: the caller vouches that the window was just cleared.
	void Draw(shader_program::ShaderProgram* program, BackgroundCache* background = nullptr);
	scene::Scene* GetScene() const { return m_scene; }
	void OnWindowResize();

	// Actors in drawing order, for inspection.
	std::vector<Actor*> GetActorsInDrawOrder() const;

private:
	scene::Scene* const m_scene;
	routine::Routine* const m_routine;
	OpenGL* const m_opengl;

	std::vector<common::ObjectLink*> m_links;
	std::map<float, std::vector<Actor*>> m_z_map;

	Actor* CreateActor(scene::actor::Actor* actor);
	// Gives the GPU actor the GPU actor of its scene actor's cache parent.
	void FollowCacheParent(Actor* gl_actor, scene::actor::Actor* actor);
	void AddToZMap(Actor* actor);
	void RemoveFromZMap(Actor* actor);
	void Release(common::ObjectLink* link, bool source_gone);
};

}  // namespace opengl
}  // namespace graphics
