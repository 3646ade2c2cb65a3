/*
 * Keeps a GPU actor for each scene actor it can draw and draws them in ascending depth. Update has
 * to run before Draw: it drops links whose actor is gone or has changed scene, refreshes the rest,
 * then makes GPU actors for those without one. The link list owns both links and GPU actors, while
 * the depth map only borrows the pointers, filed under each GPU actor's current depth. A scene
 * actor points back at its link, which marks it as taken.
 */
#include "graphics/opengl/Scene.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/ObjectLink.h"
#include "graphics/opengl/Actor.h"
#include "graphics/opengl/Cache.h"
#include "graphics/opengl/Mesh.h"
#include "graphics/opengl/Sprite.h"
#include "graphics/opengl/Text.h"
#include "graphics/opengl/routine/Routine.h"
#include "graphics/opengl/shader_program/ShaderProgram.h"
#include "scene/Scene.h"
#include "scene/actor/Actor.h"
#include "scene/actor/Cache.h"
#include "scene/actor/Instanced.h"
#include "scene/actor/Text.h"

namespace graphics {
namespace opengl {

namespace {

// Instanced actors are sorted by their own z index, the others by the z of their position.
float DepthOf(scene::actor::Actor* actor) {
	const auto type = actor->GetType();
	if (type == scene::actor::Actor::TYPE_INSTANCED_SPRITE || type == scene::actor::Actor::TYPE_INSTANCED_MESH) {
		return static_cast<scene::actor::Instanced*>(actor)->GetZIndex();
	}
	return actor->GetPosition().z;
}

}  // namespace

// Makes no GPU actors; the first Update does. The scene must not be null, as its name is read
// here.
Scene::Scene(OpenGL* opengl, scene::Scene* scene, routine::Routine* routine)
	: m_scene(scene)
	, m_routine(routine)
	, m_opengl(opengl) {
	SetLocalName(scene->GetLocalName());
}

Scene::~Scene() {
	// Update makes a cached actor only after its cache, so going backwards releases such children
	// first.
	for (auto it = m_links.rbegin(); it != m_links.rend(); ++it) {
		Release(*it, (*it)->IsRemoved());
	}
	m_links.clear();
	m_z_map.clear();
}

// Frees both the link and its GPU actor, so the caller must drop its pointers to them. A scene
// actor that is gone is not touched; a living one loses its link, which lets a GPU scene take it
// up again.
void Scene::Release(common::ObjectLink* link, const bool source_gone) {
	auto* gl_actor = link->GetDstObject<Actor>();
	if (source_gone) {
		gl_actor->SetActor(nullptr);
	}
	else {
		link->GetSrcObject<scene::actor::Actor>()->SetGraphicsObject(nullptr);
	}
	gl_actor->UnloadMesh();
	gl_actor->UnloadTexture();
	delete gl_actor;
	delete link;
}

void Scene::Update() {
	std::vector<common::ObjectLink*> dropped;
	for (size_t i = 0; i < m_links.size();) {
		auto* link = m_links[i];
		// An actor that left this scene but lives on must not be drawn with
		// it; it loses its link and gets a new GPU actor wherever it goes.
		if (link->IsRemoved() || link->GetSrcObject<scene::actor::Actor>()->GetScene() != m_scene) {
			// The later links move down, so i stays: after index 2 is erased, the old 3 is read at
			// 2.
			m_links.erase(m_links.begin() + i);
			dropped.push_back(link);
			continue;
		}
		auto* gl_actor = link->GetDstObject<Actor>();
		auto* actor = link->GetSrcObject<scene::actor::Actor>();
		const bool mesh_changed = gl_actor->MeshChanged();
		const bool texture_changed = gl_actor->TextureChanged();
		const float z = DepthOf(actor);
		// A NaN key would break the ordering of the whole map, so such an
		// actor keeps its last depth.
		if (!std::isnan(z) && z != gl_actor->GetZIndex()) {
			// The removal looks under the current depth, so it must come before SetZIndex. Going
			// from 1 to 2 the other way round would leave the actor listed under 1 as well, and
			// drawn twice.
			RemoveFromZMap(gl_actor);
			gl_actor->SetZIndex(z);
			AddToZMap(gl_actor);
		}
		FollowCacheParent(gl_actor, actor);
		if (mesh_changed) {
			gl_actor->UnloadMesh();
			gl_actor->LoadMesh();
		}
		if (texture_changed) {
			gl_actor->UnloadTexture();
			gl_actor->LoadTexture();
		}
		++i;
	}
	for (auto it = dropped.rbegin(); it != dropped.rend(); ++it) {
		// Must precede Release, which deletes the GPU actor the map points to.
		RemoveFromZMap((*it)->GetDstObject<Actor>());
		Release(*it, (*it)->IsRemoved());
	}

	m_scene->WithActors([this](scene::Scene::actors_t& actors) {
		for (auto* actor : actors) {
			// A link held by another GPU scene counts too, so the actor is taken up only once that
			// one has let go.
			if (actor->GetGraphicsObject()) {
				continue;
			}
			// A child waits until its render cache has a GPU actor.
			if (actor->GetCacheParent() && !actor->GetCacheParent()->GetGraphicsObject()) {
				// If the cache comes later in the list, the child is made in the next Update.
				continue;
			}
			std::unique_ptr<Actor> made(CreateActor(actor));
			if (!made) {
				// No link is set, so the next Update asks again.
				continue;
			}
			// A load that fails leaves nothing half made behind.
			made->LoadMesh();
			made->LoadTexture();
			auto* gl_actor = made.release();
			auto* link = new common::ObjectLink(actor, gl_actor);
			actor->SetGraphicsObject(link);
			m_links.push_back(link);
			AddToZMap(gl_actor);
			FollowCacheParent(gl_actor, actor);
		}
	});
}

Actor* Scene::CreateActor(scene::actor::Actor* actor) {
	switch (actor->GetType()) {
		case scene::actor::Actor::TYPE_SPRITE:
		case scene::actor::Actor::TYPE_INSTANCED_SPRITE:
			return new Sprite(m_opengl, actor);
		case scene::actor::Actor::TYPE_MESH:
		case scene::actor::Actor::TYPE_INSTANCED_MESH:
			return new Mesh(m_opengl, actor);
		case scene::actor::Actor::TYPE_TEXT: {
			auto* text = static_cast<scene::actor::Text*>(actor);
			return new Text(m_opengl, text, text->GetFont());
		}
		case scene::actor::Actor::TYPE_CACHE:
			return new Cache(m_opengl, actor);
		default:
			return m_routine->CreateActor(actor);
	}
}

void Scene::FollowCacheParent(Actor* gl_actor, scene::actor::Actor* actor) {
	// An actor moved into or out of a render cache after its GPU actor was
	// made would otherwise stay in the old picture, or in none.
	Cache* gl_cache = nullptr;
	const auto* cache = actor->GetCacheParent();
	if (cache && cache->GetGraphicsObject()) {
		auto* gl_parent = cache->GetGraphicsObject()->GetDstObject<Actor>();
		// Only a cache may be cast; otherwise the parent stays null and Draw draws the actor
		// directly.
		if (gl_parent->GetType() == Actor::AT_CACHE) {
			gl_cache = static_cast<Cache*>(gl_parent);
		}
	}
	if (gl_cache != gl_actor->GetCacheParent()) {
		gl_actor->SetCacheParent(gl_cache);
	}
}

// Actors of equal depth are drawn in the order they were added.
void Scene::AddToZMap(Actor* actor) {
	m_z_map[actor->GetZIndex()].push_back(actor);
}

void Scene::RemoveFromZMap(Actor* actor) {
	const auto it = m_z_map.find(actor->GetZIndex());
	if (it == m_z_map.end()) {
		return;
	}
	auto& list = it->second;
	const auto pos = std::find(list.begin(), list.end(), actor);
	if (pos != list.end()) {
		list.erase(pos);
	}
}

void Scene::Draw(shader_program::ShaderProgram* program, BackgroundCache* background) {
	auto* camera = m_scene->GetCamera();
	bool first = true;
	for (auto& it : m_z_map) {
		for (auto* gl_actor : it.second) {
			auto* actor = gl_actor->GetActor();
			if (!actor || gl_actor->GetCacheParent()) {
				continue;
			}
			if (!actor->IsVisible()) {
				// A hidden cache keeps no picture, as one inside a cache does not.
				if (gl_actor->GetType() == Actor::AT_CACHE) {
					static_cast<Cache*>(gl_actor)->DropPictures();
				}
				continue;
			}
			if (first && background && gl_actor->GetType() == Actor::AT_MESH &&
				program->GetType() == shader_program::ShaderProgram::PT_ORTHOGRAPHIC) {
				static_cast<Mesh*>(gl_actor)->DrawBackground(program, camera, background);
			}
			else {
				gl_actor->Draw(program, camera);
			}
			// Reached only after a real draw: a hidden actor at depth 0 leaves a visible mesh at
			// depth 1 still first.
			first = false;
		}
	}
}

void Scene::OnWindowResize() {
	for (auto* link : m_links) {
		link->GetDstObject<Actor>()->OnWindowResize();
	}
}

// Includes hidden and cached actors, which Draw passes over.
std::vector<Actor*> Scene::GetActorsInDrawOrder() const {
	std::vector<Actor*> result;
	for (const auto& it : m_z_map) {
		result.insert(result.end(), it.second.begin(), it.second.end());
	}
	return result;
}

}  // namespace opengl
}  // namespace graphics
