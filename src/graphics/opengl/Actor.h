#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/Class.h"

namespace types {
class Matrix44;
}

namespace scene {
class Camera;
namespace actor {
class Actor;
}
}  // namespace scene

namespace graphics {
namespace opengl {

class OpenGL;
class Cache;
namespace shader_program {
class ShaderProgram;
}

// The GPU side of one scene actor: owns its OpenGL objects, reloads them when
// the scene actor changed and draws it.
class Actor : public common::Class {
	TORVIN_CLASS(common::Class, "Actor")

public:
	typedef int actor_type_t;
	static constexpr actor_type_t AT_MESH = 1;
	static constexpr actor_type_t AT_SPRITE = 2;
	static constexpr actor_type_t AT_TEXT = 3;
	static constexpr actor_type_t AT_CACHE = 4;

	Actor(actor_type_t type, OpenGL* opengl, scene::actor::Actor* actor);
	Actor(const Actor&) = delete;
	Actor& operator=(const Actor&) = delete;
	~Actor() override;

	virtual void LoadMesh() {}
	virtual void LoadTexture() {}
	virtual void UnloadMesh() {}
	virtual void UnloadTexture() {}
	// Each compares what the scene actor holds with what was last uploaded,
	// records the new state and says whether a reload is due.
	virtual bool MeshChanged() { return false; }
	virtual bool TextureChanged() { return false; }
	virtual void OnWindowResize() {}

	// Actors inside a render cache are drawn by the cache, not here; a cache
	// refreshes its picture before it draws.
	void Draw(shader_program::ShaderProgram* program, scene::Camera* camera);

	actor_type_t GetType() const { return m_type; }
	scene::actor::Actor* GetActor() const { return m_actor; }
	// The GPU scene clears it once the scene actor is destroyed.
	void SetActor(scene::actor::Actor* actor) { m_actor = actor; }

	float GetZIndex() const { return m_z_index; }
	// Tells the cache parent first, which orders its children by depth too.
	void SetZIndex(float z_index);
	// Leaves the old cache and joins the new one; null leaves only. A cache
	// that holds this actor, directly or further down, is refused.
	void SetCacheParent(Cache* cache_parent);
	Cache* GetCacheParent() const { return m_cache_parent; }

protected:
	// A cache draws its children itself.
	friend class Cache;

	const actor_type_t m_type;
	OpenGL* const m_opengl;
	scene::actor::Actor* m_actor;

	virtual void DrawImpl(shader_program::ShaderProgram* program, scene::Camera* camera) = 0;

	// Uploads the lights of the scene actor's scene. The shader's arrays are
	// always filled: missing lights are neutral (no colour, a direction that
	// can be normalised), extra ones are left out.
	void UploadLights(int32_t pos_location, int32_t color_location, size_t array_size) const;
	static void UploadMatrix(int32_t location, const types::Matrix44& matrix);
	static void DrawOnce(int32_t instances_location, const types::Matrix44& matrix, uint32_t index_count);
	static void DrawInstanced(
		int32_t instances_location, const std::vector<types::Matrix44>& matrices, size_t batch, uint32_t index_count);

private:
	float m_z_index = 0.5f;
	Cache* m_cache_parent = nullptr;
};

}  // namespace opengl
}  // namespace graphics
