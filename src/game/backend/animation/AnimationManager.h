#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/Mutex.h"
#include "game/backend/PersistCounter.h"
#include "game/backend/map/tile/TileLock.h"
#include "osk/GCWrappable.h"

namespace types {
class Buffer;
}

namespace game {
namespace backend {

class Game;
namespace map {
namespace tile {
class Tile;
}
}  // namespace map

namespace animation {

class Def;
class AnimationSequence;

// Keeps the animation definitions of one game and plays animations on map
// tiles: it asks the view to show them and waits for the view's report that
// they finished, under running-animation ids that unit moves share. Scripts
// see it as "am". It lives on the game thread; the collector only asks it
// what it keeps alive.
class AnimationManager : public osk::GCWrappable {
	TORVIN_CLASS(gc::Object, "AnimationManager")

public:
	typedef std::function<void(size_t running_animation_id)> callback_t;

	static const std::string WRAP_CLASS;

	explicit AnimationManager(Game* game);
	~AnimationManager() override;

	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;
	void GetReachableObjects(gc::Reachable& reachable) override;

	// Takes the definition; one whose id is taken is destroyed after the view
	// was told of it.
	void DefineAnimation(Def* def);
	void UndefineAnimation(const std::string& id);
	// Null when the id is not defined.
	const Def* GetDef(const std::string& id) const;

	// Asks the view to show the animation on the locked tile and returns its
	// running-animation id. An unknown id or an unlocked tile is a script error.
	size_t ShowAnimation(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& id, map::tile::Tile* tile, const callback_t& on_finish);
	// Drops the callback uncalled and tells the view; an unknown id does nothing.
	void StopAnimation(size_t running_animation_id);
	// A new running-animation id, the callback stored under it.
	size_t AddAnimationCallback(const callback_t& on_finish);
	// Removes the callback, then calls it; an unknown id does nothing. The
	// callback's errors pass on.
	void FinishAnimation(size_t running_animation_id);

	// Called by a sequence when it ends, also from inside a call of this
	// manager that holds the sequence registry.
	void RemoveAnimationSequence(size_t sequence_id);

	Game* GetGame() const { return m_game; }
	// Through the game's tile manager, for the own slot; without a tile
	// manager nothing is locked, and showing on the tile is then refused.
	void LockTiles(const map::tile::tile_set_t& tiles) const;
	void UnlockTiles(const map::tile::tile_set_t& tiles) const;

	void Serialize(types::Buffer& buf) const;
	// Refusals of the buffer or of a definition blob are std::runtime_error;
	// what was read before them stays defined.
	void Unserialize(types::Buffer& buf);

private:
	// Holds the sequence registry, and knows its own thread holds it, so a
	// sequence removing itself meanwhile does not lock it again.
	class SequencesLock {
	public:
		explicit SequencesLock(AnimationManager* manager);
		~SequencesLock();

	private:
		AnimationManager* const m_manager;
		const bool m_taken;
	};

	Game* const m_game;
	std::unordered_map<std::string, Def*> m_animation_defs;
	// The registered ids in definition order, which the snapshot follows.
	std::vector<std::string> m_animation_def_order;
	size_t m_next_running_animation_id = 1;
	std::unordered_map<size_t, callback_t> m_running_animation_callbacks;

	common::Mutex m_sequences_mutex;
	std::atomic<std::thread::id> m_sequences_holder{};
	std::unordered_map<size_t, AnimationSequence*> m_running_sequences;
	size_t m_next_running_sequence_id = 1;

	// The callables that single shows wait to call.
	PersistCounter m_callbacks{ this };

	// The script objects' methods reach the manager through this.
	std::shared_ptr<osk::Wrappable*> m_self;
};

}  // namespace animation
}  // namespace backend
}  // namespace game
