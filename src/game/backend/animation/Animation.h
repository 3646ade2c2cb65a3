#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "gc/Object.h"
#include "osk/Types.h"

namespace osk {
class ExecutionPointer;
namespace context {
class Context;
}
namespace value {
class Callable;
}
}  // namespace osk

namespace game {
namespace backend {
namespace map {
namespace tile {
class Tile;
}
}  // namespace map

namespace animation {

class AnimationSequence;

// One entry of a list of animations that play one after another: it waits,
// is shown by the view, and ends finished, aborted or failed. It keeps the
// script's completion callable alive until it has finished.
class Animation : public gc::Object {
public:
	Animation(gc::Space* space, map::tile::Tile* tile, const std::string& animation_id,
		osk::value::Callable* on_complete);

	// Asks the manager to show it, in its sequence's context; a refusal ends
	// the sequence and passes on.
	void Run(gc::Space* space, const osk::si_t& si, osk::ExecutionPointer& ep);
	void Abort();

	void GetReachableObjects(gc::Reachable& reachable) override;

	map::tile::Tile* GetTile() const { return m_tile; }
	size_t GetRunningAnimationId() const { return m_running_animation_id; }
	bool IsFinished() const { return m_is_finished.load(); }

private:
	friend class AnimationSequence;

	void OnFinished(gc::Space* space, const osk::si_t& si, osk::ExecutionPointer& ep);

	AnimationSequence* m_sequence = nullptr;
	map::tile::Tile* const m_tile;
	const std::string m_animation_id;
	osk::value::Callable* const m_on_complete;
	size_t m_running_animation_id = 0;
	// Written on the game thread, read by the collector.
	std::atomic<bool> m_is_finished{ false };
};

}  // namespace animation
}  // namespace backend
}  // namespace game
