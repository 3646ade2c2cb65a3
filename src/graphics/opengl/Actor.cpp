/*
 * Decides whether an actor draws itself or leaves that to a render cache, and gives derived
 * classes the uniform uploads and draw calls for their DrawImpl. Draw passes through to DrawImpl
 * only while there is no cache parent. SetCacheParent, SetZIndex and the destructor keep that
 * parent's child list in step with this actor. The upload and draw helpers work on whatever
 * program and vertex array are bound, so DrawImpl must bind them first.
 */
#include "graphics/opengl/Actor.h"

#include <GL/glew.h>

#include <algorithm>

#include "graphics/opengl/Cache.h"
#include "scene/Light.h"
#include "scene/Scene.h"
#include "scene/actor/Actor.h"
#include "types/Matrix44.h"

namespace graphics {
namespace opengl {

Actor::Actor(const actor_type_t type, OpenGL* opengl, scene::actor::Actor* actor)
	: m_type(type)
	, m_opengl(opengl)
	, m_actor(actor) {
	SetLocalName(actor->GetLocalName());
}

Actor::~Actor() {
	// The derived part is already destroyed here, so RemoveChild can rely only on what this base
	// class holds.
	if (m_cache_parent) {
		m_cache_parent->RemoveChild(this);
	}
}

void Actor::Draw(shader_program::ShaderProgram* program, scene::Camera* camera) {
	if (m_cache_parent) {
		return;
	}
	if (m_type == AT_CACHE) {
		// The cast holds only if AT_CACHE is passed by Cache objects alone.
		static_cast<Cache*>(this)->UpdateCacheImpl(program, camera, false);
	}
	DrawImpl(program, camera);
}

void Actor::SetZIndex(const float z_index) {
	if (m_cache_parent) {
		// GetZIndex still returns the old depth during this call.
		m_cache_parent->ChangeChildZIndex(this, z_index);
	}
	m_z_index = z_index;
}

void Actor::SetCacheParent(Cache* cache_parent) {
	if (cache_parent == m_cache_parent) {
		return;
	}
	// A cache that ended up inside itself would draw itself without end.
	for (const Actor* ancestor = cache_parent; ancestor; ancestor = ancestor->GetCacheParent()) {
		// The walk starts at the new parent itself, so a cache is also refused as its own parent;
		// a refusal keeps the old parent.
		if (ancestor == this) {
			Log("WARNING: refusing a cache parent that lies inside this actor");
			return;
		}
	}
	if (m_cache_parent) {
		m_cache_parent->RemoveChild(this);
	}
	m_cache_parent = cache_parent;
	if (m_cache_parent) {
		m_cache_parent->AddChild(this);
	}
}

void Actor::UploadLights(const int32_t pos_location, const int32_t color_location, const size_t array_size) const {
	// Two lights are all the shader holds; the arrays live on the stack.
	constexpr size_t MAX_LIGHTS = 8;
	float positions[MAX_LIGHTS * 3];
	float colors[MAX_LIGHTS * 4];
	const size_t n = std::min(array_size, MAX_LIGHTS);
	for (size_t i = 0; i < n; i++) {
		positions[i * 3] = 0.0f;
		positions[i * 3 + 1] = 0.0f;
		positions[i * 3 + 2] = 1.0f;
		for (size_t c = 0; c < 4; c++) {
			colors[i * 4 + c] = 0.0f;
		}
	}
	size_t i = 0;
	// Once the scene actor is cleared, just the neutral values go up.
	auto* scene = m_actor ? m_actor->GetScene() : nullptr;
	if (scene) {
		for (const auto* light : scene->GetLights()) {
			if (i == n) {
				break;
			}
			const auto& position = light->GetPosition();
			positions[i * 3] = position.x;
			positions[i * 3 + 1] = position.y;
			positions[i * 3 + 2] = position.z;
			const auto& color = light->GetColor().GetValue();
			colors[i * 4] = color.r;
			colors[i * 4 + 1] = color.g;
			colors[i * 4 + 2] = color.b;
			colors[i * 4 + 3] = color.a;
			i++;
		}
	}
	glUniform3fv(pos_location, static_cast<GLsizei>(n), positions);
	glUniform4fv(color_location, static_cast<GLsizei>(n), colors);
}

void Actor::UploadMatrix(const int32_t location, const types::Matrix44& matrix) {
	// Our matrices are stored by rows.
	glUniformMatrix4fv(location, 1, GL_TRUE, matrix.Data());
}

void Actor::DrawOnce(const int32_t instances_location, const types::Matrix44& matrix, const uint32_t index_count) {
	UploadMatrix(instances_location, matrix);
	glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(index_count), GL_UNSIGNED_INT, nullptr);
}

void Actor::DrawInstanced(const int32_t instances_location,
	const std::vector<types::Matrix44>& matrices,
	const size_t batch,
	const uint32_t index_count) {
	static_assert(sizeof(types::Matrix44) == 16 * sizeof(float));
	for (size_t offset = 0; offset < matrices.size(); offset += batch) {
		// With 250 matrices and a batch of 100 the draws take 100, 100 and 50. Each refills the
		// uniform array from its start, so batch must be at least 1 and fit that array.
		const size_t size = std::min(batch, matrices.size() - offset);
		glUniformMatrix4fv(instances_location, static_cast<GLsizei>(size), GL_TRUE, matrices[offset].Data());
		glDrawElementsInstanced(
			GL_TRIANGLES, static_cast<GLsizei>(index_count), GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(size));
	}
}

}  // namespace opengl
}  // namespace graphics
