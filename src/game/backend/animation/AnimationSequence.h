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
	// The context is the script's that asked for the sequence: kept reachable
	// while the sequence runs, it is where the callables run and its errors
	// are raised, however long after the call the view reports.
	AnimationSequence(gc::Space* space, AnimationManager* manager, size_t id, size_t expected_size,
		osk::context::Context* ctx);

	void AddAnimation(Animation* animation);
	void Run(gc::Space* space, const osk::si_t& si, osk::ExecutionPointer& ep);
	void OnAnimationFinished(gc::Space* space, const osk::si_t& si, osk::ExecutionPointer& ep);
	void Abort();
	void Cleanup();

	void GetReachableObjects(gc::Reachable& reachable) override;

	AnimationManager* GetManager() const { return m_manager; }
	osk::context::Context* GetContext() const { return m_context; }
	size_t GetId() const { return m_id; }
	// Ended: finished, stopped or failed; nothing starts again.
	bool IsOver() const { return m_is_over; }

private:
	AnimationManager* const m_manager;
	const size_t m_id;
	osk::context::Context* const m_context;
	map::tile::tile_set_t m_tiles;
	common::Mutex m_animations_mutex;
	std::vector<Animation*> m_animations;
	size_t m_current_animation_index = 0;
	bool m_is_over = false;
};

}  // namespace animation
}  // namespace backend
}  // namespace game
