#pragma once

#include <cstdint>
#include <unordered_set>

#include "scene/actor/Actor.h"
#include "types/Vec2.h"

namespace scene {
namespace actor {

// An area of the window whose children the GPU side draws once into a texture
// and redraws only when the update counter has moved.
class Cache : public Actor {
	TORVIN_CLASS(Actor, "Cache")

public:
	typedef std::unordered_set<Actor*> children_t;
	typedef types::Vec2<unsigned long long> coords_t;

	explicit Cache(const std::string& name);
	// Detaches every child.
	~Cache() override;

	// Used by Actor::SetCacheParent; both count as a change of the cache.
	void AddChild(Actor* child);
	void RemoveChild(Actor* child);
	const children_t& GetChildren() const { return m_children; }

	// Moves the counter and passes the change up to an enclosing cache.
	void Update();
	// Never 0 again after the first update, and never the largest value.
	uint64_t GetUpdateCounter() const { return m_update_counter; }

	// Window pixels; z goes into the position without a matrix refresh.
	void SetCacheCoords(const coords_t& top_left, const coords_t& bottom_right, float z);
	void GetCacheCoords(coords_t& top_left, coords_t& bottom_right) const;

protected:
	uint64_t m_update_counter = 0;

private:
	children_t m_children;
	coords_t m_top_left;
	coords_t m_bottom_right;
};

}  // namespace actor
}  // namespace scene
