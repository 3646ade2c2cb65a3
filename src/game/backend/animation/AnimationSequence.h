#pragma once

#include <cstddef>
#include <vector>

#include "common/Mutex.h"
#include "game/backend/map/tile/TileLock.h"
#include "gc/Object.h"
#include "osk/Types.h"

namespace osk {
class ExecutionPointer;
namespace context {
class Context;
}
}  // namespace osk

namespace game {
namespace backend {
namespace animation {

class Animation;
class AnimationManager;

// Animations played one after another, each on its tile. The sequence locks
// all its tiles once for its whole run, starts each animation when the one
// before has finished and its callable has returned, and at the end unlocks
// the tiles and leaves the manager's registry, on every way out.
//
// Its list is walked by the collector, which nulls finished entries; the
// game thread never holds the list's mutex while it calls out, so the
// collector's order (registry, then list) is never met the other way round.
class AnimationSequence : public gc::Object {
public:
	AnimationSequence(gc::Space* space, AnimationManager* manager, size_t id, size_t expected_size);

	void AddAnimation(Animation* animation);
	void Run(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);
	void OnAnimationFinished(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);
	void Abort();
	void Cleanup();

	void GetReachableObjects(gc::Reachable& reachable) override;

	AnimationManager* GetManager() const { return m_manager; }
	size_t GetId() const { return m_id; }

private:
	AnimationManager* const m_manager;
	const size_t m_id;
	map::tile::tile_set_t m_tiles;
	common::Mutex m_animations_mutex;
	std::vector<Animation*> m_animations;
	size_t m_current_animation_index = 0;
};

}  // namespace animation
}  // namespace backend
}  // namespace game
