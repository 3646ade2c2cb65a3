/*
 * Plays a list of animations in order, one running at a time. Run locks the collected tiles and
 * starts the first animation; each report to OnAnimationFinished moves the index and starts the
 * next, and after the last one Cleanup releases the tiles and leaves the manager. Abort takes the
 * same way out early. Game thread and collector share the list under its mutex.
 */
#include "game/backend/animation/AnimationSequence.h"

#include <mutex>

#include "game/backend/Game.h"
#include "game/backend/animation/Animation.h"
#include "game/backend/animation/AnimationManager.h"
#include "gc/Reachable.h"
#include "osk/context/Context.h"

namespace game {
namespace backend {
namespace animation {

AnimationSequence::AnimationSequence(
	gc::Space* space, AnimationManager* manager, size_t id, size_t expected_size, osk::context::Context* ctx)
	: gc::Object(space)
	, m_manager(manager)
	, m_id(id)
	, m_context(ctx) {
	std::lock_guard guard(m_animations_mutex);
	m_animations.reserve(expected_size);
}

void AnimationSequence::AddAnimation(Animation* animation) {
	animation->m_sequence = this;
	m_tiles.insert(animation->GetTile());
	std::lock_guard guard(m_animations_mutex);
	m_animations.push_back(animation);
}

void AnimationSequence::Run(gc::Space* space, const osk::si_t& si, osk::ExecutionPointer& ep) {
	Animation* first = nullptr;
	{
		std::lock_guard guard(m_animations_mutex);
		if (m_animations.empty()) {
			return;
		}
		first = m_animations.front();
	}
	// Locked before the first animation starts, because the manager refuses to show one on an
	// unlocked tile.
	m_manager->LockTiles(m_tiles);
	first->Run(space, si, ep);
}

void AnimationSequence::OnAnimationFinished(gc::Space* space, const osk::si_t& si, osk::ExecutionPointer& ep) {
	m_current_animation_index++;
	Animation* next = nullptr;
	{
		std::lock_guard guard(m_animations_mutex);
		if (m_current_animation_index < m_animations.size()) {
			next = m_animations[m_current_animation_index];
		}
	}
	// The next animation is not finished, so the collector has not nulled it.
	if (next) {
		next->Run(space, si, ep);
	} else {
		Cleanup();
	}
}

void AnimationSequence::Abort() {
	Animation* current = nullptr;
	{
		std::lock_guard guard(m_animations_mutex);
		current = m_animations.at(m_current_animation_index);
	}
	current->Abort();
	Cleanup();
}

void AnimationSequence::Cleanup() {
	// Once: a sequence stopped from its own callable is over already when
	// that callable returns, and its tiles may be locked anew by then.
	if (m_is_over) {
		return;
	}
	// Set before the calls below, so a Cleanup reached from inside them returns at once.
	m_is_over = true;
	m_manager->UnlockTiles(m_tiles);
	m_manager->RemoveAnimationSequence(m_id);
}

void AnimationSequence::GetReachableObjects(gc::Reachable& reachable) {
	gc::Object::GetReachableObjects(reachable);
	reachable.Visit(m_context);
	std::lock_guard guard(m_animations_mutex);
	for (auto& animation : m_animations) {
		if (!animation) {
			continue;
		}
		if (animation->IsFinished()) {
			// The entry is nulled and not erased: erasing would shift the later ones and
			// m_current_animation_index would point at the wrong animation.
			animation = nullptr;
			continue;
		}
		reachable.Visit(animation);
	}
}

}  // namespace animation
}  // namespace backend
}  // namespace game
