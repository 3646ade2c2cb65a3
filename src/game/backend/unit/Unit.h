#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "game/backend/MapObject.h"
#include "osk/Wrappable.h"

namespace types {
class Buffer;
}

namespace game {
namespace backend {

class Game;
namespace slot {
class Slot;
}

namespace unit {

class Def;
class UnitManager;

// One unit on the map: an instance of a definition, owned by a slot, standing
// on one tile. Scripts change its movement, morale, health and moved flag by
// assigning to its script object, and move it with move_to_tile. From its
// construction until it is despawned it is entered in its tile's unit map.
class Unit : public osk::Wrappable, public MapObject {
public:
	static const std::string WRAP_CLASS;
	static constexpr long long kMinMorale = 0;
	static constexpr long long kMaxMorale = 6;
	// The least movement that still counts as moves left.
	static constexpr float kMinMovement = 0.025f;

	Unit(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		UnitManager* um, size_t id, Def* def, slot::Slot* owner, map::tile::Tile* tile, float movement,
		long long morale, float health, bool moved_this_turn);
	~Unit() override;

	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;
	// The unit of a script object of class "Unit"; null once the unit is gone.
	static Unit* Unwrap(osk::Value* value);

	bool HasMovesLeft() const;
	// Moves the unit's entry from its tile's unit map to the new tile's.
	void SetTile(map::tile::Tile* tile);
	// The name of the morale level; std::out_of_range when the level or the
	// morale set is missing.
	const std::string& GetMoraleString() const;

	size_t GetId() const { return m_id; }
	Def* GetDef() const { return m_def; }
	// The owner's seat, found by its index: null once the seats are gone
	// (a connection that ended), while the unit keeps the index.
	slot::Slot* GetOwner() const;
	size_t GetOwnerIndex() const { return m_owner_index; }
	float GetMovement() const { return m_bound->movement; }
	long long GetMorale() const { return m_bound->morale; }
	float GetHealth() const { return m_bound->health; }
	bool HasMovedThisTurn() const { return m_bound->moved_this_turn; }
	void SetMovedThisTurn(bool moved) { m_bound->moved_this_turn = moved; }
	size_t GetMoveAnimationId() const { return m_move_animation_id; }
	void SetMoveAnimationId(size_t id) { m_move_animation_id = id; }
	// Set while its despawn handlers run: the unit is gone for them, and
	// what they change of it is ignored.
	bool IsDespawning() const { return m_despawning; }
	void SetDespawning() { m_despawning = true; }

	// The cell its script objects reach it through: null once it is gone.
	const std::shared_ptr<osk::Wrappable*>& GetSelf() const { return m_self; }

	static size_t GetNextId();
	static void SetNextId(size_t id);

	// After the items of its form comes the reference to its definition's
	// form (see RetiredForms): the blob of the definition it carries names
	// it, which another form of the id may now have.
	static types::Buffer Serialize(const Unit* unit, int64_t def_ref);
	// A new unit, not spawned, of the definition form the reference names
	// (UnitManager::GetDefToRead). Buffer, slot, tile and definition errors
	// pass on, and no unit is built then.
	static Unit* Unserialize(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep, types::Buffer& buf, UnitManager* um);

	// The unit id, as a script value holding the unit's object is written.
	static void SerializeScriptObject(types::Buffer* buf, osk::Wrappable* wrapobj);
	// The receiver's own unit of that id; an id it does not have is refused
	// with std::runtime_error.
	static osk::Value* UnserializeScriptObject(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep, Game* game, types::Buffer* buf);
	// Registers the two above for "Unit" once per process.
	static void RegisterScriptObjectSerializer();

private:
	const size_t m_id;
	Def* const m_def;
	const size_t m_owner_index;
	// The values its script objects bind to, read live: shared with those
	// bindings, which a script may keep after the unit is gone.
	struct bound_t {
		float movement;
		long long morale;
		float health;
		bool moved_this_turn;
	};
	const std::shared_ptr<bound_t> m_bound;
	size_t m_move_animation_id = 0;
	bool m_despawning = false;
	UnitManager* const m_um;

	std::shared_ptr<osk::Wrappable*> m_self;

	static size_t s_next_id;
};

}  // namespace unit
}  // namespace backend
}  // namespace game
