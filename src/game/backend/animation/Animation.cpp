/*
 * Plays one entry of an animation sequence and reports its end. Run asks the sequence's manager to
 * show the animation and leaves a callback there; when the view reports the end, that callback
 * enters OnFinished, which runs the script's callable and then lets the sequence go on. Failures
 * on either path clean up the sequence before they pass on.
 */
#include "game/backend/animation/Animation.h"

#include <exception>

#include "game/backend/animation/AnimationManager.h"
#include "game/backend/animation/AnimationSequence.h"
#include "gc/Reachable.h"
#include "osk/ExecutionPointer.h"
#include "osk/value/Callable.h"

namespace game {
namespace backend {
namespace animation {

Animation::Animation(
	gc::Space* space, map::tile::Tile* tile, const std::string& animation_id, osk::value::Callable* on_complete)
	: gc::Object(space)
	, m_tile(tile)
	, m_animation_id(animation_id)
	, m_on_complete(on_complete) {}

// Source position and stack are copied because the callback runs long after this call has
// returned, when the caller's references may be gone.
void Animation::Run(gc::Space* space, const osk::si_t& si, osk::ExecutionPointer& ep) {
	AnimationSequence* sequence = m_sequence;
	const osk::si_t si_copy = si;
	const osk::ExecutionPointer ep_copy = ep;
	try {
		m_running_animation_id = sequence->GetManager()->ShowAnimation(space, sequence->GetContext(), si, ep,
			m_animation_id, m_tile, [this, space, si_copy, ep_copy](size_t) {
				osk::ExecutionPointer ep = ep_copy;
				OnFinished(space, si_copy, ep);
			});
	} catch (const std::exception&) {
		sequence->Cleanup();
		throw;
	}
}

void Animation::OnFinished(gc::Space* space, const osk::si_t& si, osk::ExecutionPointer& ep) {
	// Once finished, the collector may take this animation: nothing of it is
	// read after the flag is set.
	AnimationSequence* sequence = m_sequence;
	if (m_on_complete) {
		try {
			osk::ExecutionPointer call_ep = ep;
			m_on_complete->Run(space, sequence->GetContext(), si, call_ep, {});
		} catch (const std::exception&) {
			sequence->Cleanup();
			throw;
		}
	}
	// A callable that stopped its own sequence ended it there, quietly.
	const bool stopped = sequence->IsOver();
	m_is_finished.store(true);
	if (!stopped) {
		sequence->OnAnimationFinished(space, si, ep);
	}
}

// The manager ignores a number without a registered callback, so aborting an animation that has
// already reported its end does nothing.
void Animation::Abort() {
	m_sequence->GetManager()->StopAnimation(m_running_animation_id);
}

void Animation::GetReachableObjects(gc::Reachable& reachable) {
	gc::Object::GetReachableObjects(reachable);
	reachable.Visit(m_on_complete);
}

}  // namespace animation
}  // namespace backend
}  // namespace game
