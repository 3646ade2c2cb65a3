/*
 * Extends an entity with what drawing needs: a stored product of camera and world matrix, render
 * flags and a place in a render cache. Moving the actor marks the product dirty and GetActorMatrix
 * recomputes it on demand, while a camera change recomputes it through the scene. Showing, hiding
 * and changing the cache parent are reported to the cache.
 */
#include "scene/actor/Actor.h"

#include <stdexcept>

#include "common/ObjectLink.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "scene/actor/Cache.h"

namespace scene {
namespace actor {

Actor::Actor(actor_type_t type, const std::string& name)
	: m_type(type) {
	SetLocalName(name);
}

Actor::~Actor() {
	if (m_graphics_object) {
		m_graphics_object->MarkRemoved();
	}
	if (m_cache_parent) {
		m_cache_parent->RemoveChild(this);
	}
}

types::Buffer Actor::Serialize() const {
	types::Buffer buffer = Entity::Serialize();
	buffer.WriteInt(m_type);
	return buffer;
}

void Actor::Unserialize(types::Buffer& buffer) {
	Entity::Unserialize(buffer);
	const int64_t type = buffer.ReadInt();
	if (type != static_cast<int64_t>(m_type)) {
		throw std::runtime_error(
			"loaded actor of wrong type ( " + std::to_string(type) + " != " + std::to_string(m_type) + " )");
	}
	UpdateMatrix();
}

void Actor::UpdateMatrix() {
	Entity::UpdateMatrix();
	m_actor_matrix_dirty = true;
}

void Actor::Show() {
	// Repeating the call leaves the cache's counter alone, so it causes no redraw.
	if (!m_is_visible) {
		Entity::Show();
		UpdateCache();
	}
}

void Actor::Hide() {
	if (m_is_visible) {
		Entity::Hide();
		UpdateCache();
	}
}

const types::Matrix44& Actor::GetActorMatrix() {
	if (m_actor_matrix_dirty) {
		UpdateActorMatrix();
	}
	return m_actor_matrix;
}

void Actor::UpdateActorMatrix() {
	if (m_scene) {
		const auto* camera = m_scene->GetCamera();
		if (camera) {
			m_actor_matrix = camera->GetMatrix() * GetMatrix();
			// Cleared only when a camera was reachable; otherwise the next GetActorMatrix tries
			// again.
			m_actor_matrix_dirty = false;
		}
	}
}

types::Vec3 Actor::ApplyRenderOffset(const types::Vec3& position) const {
	return position;
}

void Actor::SetAreaLimits(const types::Vec3& min, const types::Vec3& max) {
	m_area_limits.min = min;
	m_area_limits.max = max;
	// SetRenderFlags replaces the whole word, so a later call without this bit turns the limits
	// off.
	m_render_flags |= RF_USE_AREA_LIMITS;
}

void Actor::UnsetAreaLimits() {
	m_render_flags &= ~RF_USE_AREA_LIMITS;
}

void Actor::SetCacheParent(Cache* cache_parent) {
	if (cache_parent == m_cache_parent) {
		return;
	}
	// A cache inside itself would pass every change round the loop for ever.
	for (const Actor* ancestor = cache_parent; ancestor; ancestor = ancestor->m_cache_parent) {
		if (ancestor == this) {
			throw std::invalid_argument("actor " + GetLocalName() + " cannot be cached inside itself");
		}
	}
	// Both caches count a change: the old one loses this actor from its picture, the new one gains
	// it.
	if (m_cache_parent) {
		m_cache_parent->RemoveChild(this);
	}
	m_cache_parent = cache_parent;
	if (m_cache_parent) {
		m_cache_parent->AddChild(this);
	}
}

void Actor::UpdateCache() {
	if (m_cache_parent) {
		m_cache_parent->Update();
	}
}

}  // namespace actor
}  // namespace scene
