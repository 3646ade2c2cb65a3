#pragma once

#include <cstdint>
#include <map>
#include <unordered_set>
#include <vector>

#include "graphics/opengl/Actor.h"
#include "types/Vec2.h"

namespace types {
namespace mesh {
class Rectangle;
}
}  // namespace types

namespace scene {
namespace actor {
class Cache;
}
}  // namespace scene

namespace graphics {
namespace opengl {

// The GPU side of a render cache: draws its children once into a texture of
// the cached window area and afterwards only that texture on one rectangle,
// until a child or the area's size changes.
class Cache : public Actor {
	TORVIN_CLASS(Actor, "Cache")

public:
	typedef types::Vec2<unsigned long long> coords_t;

	Cache(OpenGL* opengl, scene::actor::Actor* actor);
	// Children still attached are detached, so that they are drawn by their
	// scene again and never reach this cache once it is gone.
	~Cache() override;

	// Each marks the picture for redrawing. Adding a present child or
	// removing an absent one changes nothing else.
	void AddChild(Actor* child);
	void RemoveChild(Actor* child);
	// Called before the child stores z.
	void ChangeChildZIndex(Actor* child, float z);

	void OnWindowResize() override;

	// Refreshes the rectangle and, when needed, the picture; true when the
	// picture was drawn again.
	bool UpdateCacheImpl(shader_program::ShaderProgram* program, scene::Camera* camera, bool force);

	// Gives up the pictures of this cache and of every cache inside it, while
	// none of them is shown; each draws a new one at its next refresh.
	void DropPictures();

	// For inspection: how often the children were drawn into the picture,
	// and the picture: its GL texture (0 before the first redraw) and size.
	uint64_t GetRedrawCount() const { return m_redraw_count; }
	uint32_t GetPicture() const { return m_picture; }
	const coords_t& GetPictureSize() const { return m_picture_size; }
	// Children in drawing order.
	std::vector<Actor*> GetChildrenInDrawOrder() const;

protected:
	void DrawImpl(shader_program::ShaderProgram* program, scene::Camera* camera) override;

private:
	enum refresh_t {
		R_NONE,
		R_MOVED,
		R_REDRAWN,
	};

	bool m_dirty = false;
	std::unordered_set<Actor*> m_children;
	std::map<float, std::vector<Actor*>> m_z_map;
	// The children that are caches themselves, looked at on every frame.
	// Held as actors: a child leaves from the base destructor, when it is a
	// cache no more.
	std::unordered_set<Actor*> m_child_caches;
	coords_t m_top_left;
	coords_t m_bottom_right;
	// Drawn into by the GL alone: a copy in memory would only be uploaded
	// again.
	uint32_t m_picture = 0;
	coords_t m_picture_size;
	types::mesh::Rectangle* m_rectangle = nullptr;
	uint32_t m_vertex_buffer = 0;
	uint32_t m_index_buffer = 0;
	uint32_t m_index_count = 0;
	uint64_t m_update_counter = 0;
	uint64_t m_redraw_count = 0;

	scene::actor::Cache* GetCacheActor() const;
	refresh_t Refresh(shader_program::ShaderProgram* program, scene::Camera* camera, bool force);
	// Whether the child belongs in the picture: its scene actor is still a
	// child of this cache's scene actor and stands in the same scene.
	bool IsDrawnHere(const Actor* child, const scene::actor::Cache* cache) const;
	void RemoveFromZMap(Actor* child);
};

}  // namespace opengl
}  // namespace graphics
