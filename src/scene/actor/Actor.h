#pragma once

#include <cstdint>
#include <string>

#include "scene/Entity.h"

namespace common {
class ObjectLink;
}

namespace scene {

class Scene;

namespace actor {

class Cache;

// Something a scene draws or plays. The GPU side mirrors every drawable actor
// with an actor of its own, reached through the link, and picks its kind by
// the actor type.
class Actor : public Entity {
	TORVIN_CLASS(Entity, "Actor")

public:
	typedef uint32_t actor_type_t;
	static constexpr actor_type_t TYPE_SPRITE = 0;
	static constexpr actor_type_t TYPE_INSTANCED_SPRITE = 1;
	static constexpr actor_type_t TYPE_MESH = 2;
	static constexpr actor_type_t TYPE_INSTANCED_MESH = 3;
	static constexpr actor_type_t TYPE_TEXT = 4;
	static constexpr actor_type_t TYPE_SOUND = 5;
	static constexpr actor_type_t TYPE_CACHE = 6;

	// Bits of the word that the GPU side and the shaders read.
	typedef uint32_t render_flag_t;
	// Colour and alpha are multiplied by a tint colour.
	static constexpr render_flag_t RF_USE_TINT = 0x01;
	// The scene's lights are not applied.
	static constexpr render_flag_t RF_IGNORE_LIGHTING = 0x02;
	// Vertex coordinates are clip coordinates: no camera, world or instance matrices.
	static constexpr render_flag_t RF_IGNORE_CAMERA = 0x04;
	// Meshes: the depth test is off while the actor is drawn.
	static constexpr render_flag_t RF_IGNORE_DEPTH = 0x08;
	// Fragments outside the area limits are transparent.
	static constexpr render_flag_t RF_USE_AREA_LIMITS = 0x10;
	// The actor's x and y are added to every vertex after the matrices.
	static constexpr render_flag_t RF_USE_POSITION = 0x20;
	// Sprites: the depth test stays on (sprites are otherwise drawn without it).
	static constexpr render_flag_t RF_USE_DEPTH = 0x40;

	struct area_limits_t {
		types::Vec3 min;
		types::Vec3 max;
	};

	Actor(actor_type_t type, const std::string& name);
	Actor(const Actor&) = delete;
	Actor& operator=(const Actor&) = delete;
	// Marks the GPU link removed and leaves the cache parent. The scene is not
	// told: owners remove an actor from its scene before deleting it.
	~Actor() override;

	actor_type_t GetType() const { return m_type; }

	// The entity record followed by the actor type; reading a record of
	// another type fails.
	types::Buffer Serialize() const override;
	void Unserialize(types::Buffer& buffer) override;

	// Marks the actor matrix dirty; it is recomputed lazily.
	void UpdateMatrix() override;
	void Show() override;
	void Hide() override;

	// Camera matrix * world matrix; the old matrix while no camera is reachable.
	virtual const types::Matrix44& GetActorMatrix();
	virtual void UpdateActorMatrix();
	// Where a position is drawn; sprites add their render offset.
	virtual types::Vec3 ApplyRenderOffset(const types::Vec3& position) const;
	// Refuses, with std::runtime_error, an actor that the renderer cannot
	// load again: a scene that would draw it takes it only when it passes.
	virtual void CheckLoadable() const {}

	// Used by Scene only.
	void SetScene(Scene* scene) { m_scene = scene; }
	Scene* GetScene() const { return m_scene; }

	// Set by the GPU side when it makes its actor for this one.
	void SetGraphicsObject(common::ObjectLink* link) { m_graphics_object = link; }
	common::ObjectLink* GetGraphicsObject() const { return m_graphics_object; }

	void SetRenderFlags(render_flag_t flags) { m_render_flags = flags; }
	render_flag_t GetRenderFlags() const { return m_render_flags; }

	// In clip coordinates: the minimum is the top-left corner (its y is the
	// larger one), the maximum the bottom-right.
	void SetAreaLimits(const types::Vec3& min, const types::Vec3& max);
	void UnsetAreaLimits();
	const area_limits_t& GetAreaLimits() const { return m_area_limits; }

	void SetCacheParent(Cache* cache_parent);
	Cache* GetCacheParent() const { return m_cache_parent; }
	// The one path by which a visible change reaches the enclosing render cache.
	void UpdateCache();

protected:
	bool m_actor_matrix_dirty = true;
	Scene* m_scene = nullptr;

private:
	common::ObjectLink* m_graphics_object = nullptr;
	const actor_type_t m_type;
	types::Matrix44 m_actor_matrix;
	render_flag_t m_render_flags = 0;
	area_limits_t m_area_limits;
	Cache* m_cache_parent = nullptr;
};

}  // namespace actor
}  // namespace scene
