#include "scene/actor/Cache.h"

#include <limits>
#include <vector>

namespace scene {
namespace actor {

Cache::Cache(const std::string& name)
	: Actor(TYPE_CACHE, name) {}

Cache::~Cache() {
	// SetCacheParent erases from the set, hence the copy.
	const std::vector<Actor*> children(m_children.begin(), m_children.end());
	for (auto* child : children) {
		child->SetCacheParent(nullptr);
	}
}

void Cache::AddChild(Actor* child) {
	m_children.insert(child);
	Update();
}

void Cache::RemoveChild(Actor* child) {
	m_children.erase(child);
	Update();
}

void Cache::Update() {
	// Wraps from the last value but one to 1, so the counter never returns to
	// its starting 0.
	if (m_update_counter == std::numeric_limits<uint64_t>::max() - 1) {
		m_update_counter = 1;
	}
	else {
		m_update_counter++;
	}
	UpdateCache();
}

void Cache::SetCacheCoords(const coords_t& top_left, const coords_t& bottom_right, float z) {
	if (top_left == m_top_left && bottom_right == m_bottom_right && z == m_position.z) {
		return;
	}
	m_top_left = top_left;
	m_bottom_right = bottom_right;
	m_position.z = z;
}

void Cache::GetCacheCoords(coords_t& top_left, coords_t& bottom_right) const {
	top_left = m_top_left;
	bottom_right = m_bottom_right;
}

}  // namespace actor
}  // namespace scene
