#include "scene/Scene.h"

#include <algorithm>
#include <mutex>

#include "scene/Camera.h"
#include "scene/actor/Actor.h"

namespace scene {

Scene::Scene(const std::string& name, scene_type_t type)
	: m_type(type) {
	SetLocalName(name);
}

Scene::~Scene() {
	{
		std::lock_guard guard(m_actors_mutex);
		for (auto* actor : m_actors) {
			actor->SetScene(nullptr);
		}
	}
	// A camera outlives its scene often enough; it must not refresh actors
	// through a scene that is gone.
	if (m_camera && m_camera->GetScene() == this) {
		m_camera->SetScene(nullptr);
	}
}

void Scene::AddActor(actor::Actor* actor) {
	// Refused here, where its caller hears of it, rather than in the frame
	// that would load it.
	actor->CheckLoadable();
	std::lock_guard guard(m_actors_mutex);
	actor->SetScene(this);
	actor->UpdatePosition();
	m_actors.push_back(actor);
}

void Scene::RemoveActor(actor::Actor* actor) {
	std::lock_guard guard(m_actors_mutex);
	const auto it = std::find(m_actors.begin(), m_actors.end(), actor);
	if (it != m_actors.end()) {
		actor->SetScene(nullptr);
		m_actors.erase(it);
	}
}

void Scene::WithActors(const std::function<void(actors_t&)>& f) {
	std::lock_guard guard(m_actors_mutex);
	f(m_actors);
}

void Scene::SetCamera(Camera* camera) {
	if (m_camera && m_camera != camera && m_camera->GetScene() == this) {
		m_camera->SetScene(nullptr);
	}
	if (camera) {
		camera->SetScene(this);
	}
	m_camera = camera;
}

void Scene::AddLight(Light* light) {
	m_lights.insert(light);
}

void Scene::SetWorldInstances(const world_instances_t& world_instances) {
	Log("Setting " + std::to_string(world_instances.size()) + " world instances");
	m_world_instances = world_instances;
	for (auto* actor : m_actors) {
		actor->UpdatePosition();
	}
}

void Scene::UpdateActorMatrices() {
	for (auto* actor : m_actors) {
		actor->UpdateActorMatrix();
	}
}

}  // namespace scene
