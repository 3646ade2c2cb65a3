#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/Class.h"
#include "common/Mutex.h"
#include "types/Vec3.h"

namespace scene {

class Camera;
class Light;
namespace actor {
class Actor;
}

typedef uint32_t scene_type_t;
static constexpr scene_type_t SCENE_TYPE_WORLD = 1;
static constexpr scene_type_t SCENE_TYPE_UI = 2;

// A named list of actors with the camera that views them, the lights that
// shine on them and the offsets at which the whole scene is repeated (the
// horizontally wrapping map). It owns none of them.
class Scene : public common::Class {
	TORVIN_CLASS(common::Class, "Scene")

public:
	typedef std::vector<actor::Actor*> actors_t;
	typedef std::unordered_set<Light*> lights_t;
	typedef std::vector<types::Vec3> world_instances_t;

	Scene(const std::string& name, scene_type_t type);
	Scene(const Scene&) = delete;
	Scene& operator=(const Scene&) = delete;
	// Detaches the listed actors and the camera; deletes nothing.
	~Scene() override;

	scene_type_t GetType() const { return m_type; }

	// Adding an actor twice lists it twice.
	void AddActor(actor::Actor* actor);
	// Removes the first occurrence; an actor that is not listed is ignored.
	void RemoveActor(actor::Actor* actor);
	void WithActors(const std::function<void(actors_t&)>& f);

	void SetCamera(Camera* camera);
	Camera* GetCamera() const { return m_camera; }

	void AddLight(Light* light);
	const lights_t& GetLights() const { return m_lights; }

	void SetWorldInstances(const world_instances_t& world_instances);
	const world_instances_t& GetWorldInstances() const { return m_world_instances; }

	// The camera changed: every listed actor recomputes its actor matrix.
	void UpdateActorMatrices();

private:
	const scene_type_t m_type;
	common::Mutex m_actors_mutex;
	actors_t m_actors;
	Camera* m_camera = nullptr;
	lights_t m_lights;
	world_instances_t m_world_instances = { types::Vec3(0.0f, 0.0f, 0.0f) };
};

}  // namespace scene
