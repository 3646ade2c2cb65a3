#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "osk/GCWrappable.h"
#include "types/Serializable.h"

namespace types {
class Buffer;
}

namespace game {
namespace backend {

class Game;

namespace faction {
class Faction;
}
namespace slot {
class Slot;
}

// One participant of a game: name, role, chosen faction, difficulty level,
// the seat it sits in and two flags. The game state owns every player; a
// slot links to its player and the player back to its slot.
//
// It carries no lock: the game thread and the game scripts use it, and the
// handler table of its script-visible part guards itself.
class Player : public types::Serializable, public osk::GCWrappable {
	TORVIN_CLASS(types::Serializable, "Player")

public:
	typedef uint32_t role_t;
	static constexpr role_t PR_NONE = 0;
	static constexpr role_t PR_SINGLE = 1;
	static constexpr role_t PR_HOST = 2;
	static constexpr role_t PR_CLIENT = 3;

	// The object class of a player's script objects.
	static const std::string WRAP_CLASS;

	Player(const std::string& name, role_t role, faction::Faction* faction, const std::string& difficulty_level);
	// Every member empty, then the buffer's form is read from a copy of it.
	explicit Player(types::Buffer buffer);
	// A snapshot of other: the same faction, seat and flags; handlers and
	// script objects are not copied. It may outlive the seat (queued work
	// keeps snapshots): it finds the seat through the seat's token, and has
	// none once the seat is gone.
	explicit Player(const Player* other);
	Player(const Player&) = delete;
	Player& operator=(const Player&) = delete;
	~Player() override;

	// Registers the player's identity in serialised script values (its slot
	// index) once per process; safe to call any number of times.
	static void RegisterValueSerializer();

	const std::string& GetPlayerName() const { return m_name; }
	// "name (faction name)"; without a faction just the name.
	std::string GetDisplayName() const;

	void Connect() { m_is_connected = true; }
	void Disconnect() { m_is_connected = false; }
	bool IsConnected() const { return m_is_connected; }

	// A faction of the faction manager is never freed by the player. One the
	// player read from a buffer is its own: bases point at it, so it stays
	// for the player's whole life, and a later form updates it in place. A
	// snapshot keeps a copy of whatever faction it is given: queued work
	// holds it, which the manager's release of a faction never reaches.
	void SetFaction(faction::Faction* faction);
	void ClearFaction() { m_faction = nullptr; }
	faction::Faction* GetFaction() const { return m_faction; }
	// Told of the player's own faction as the player goes, so that nothing
	// keeps pointing at it; the game state sets it for the players it owns.
	void SetOnReleaseFaction(const std::function<void(const faction::Faction*)>& on_release) {
		m_on_release_faction = on_release;
	}

	void SetDifficultyLevel(const std::string& difficulty_level) { m_difficulty_level = difficulty_level; }
	const std::string& GetDifficultyLevel() const { return m_difficulty_level; }

	// A slot also sets the slot index; null keeps the index.
	void SetSlot(slot::Slot* slot);
	slot::Slot* GetSlot() const { return m_seat ? m_seat() : m_slot; }
	size_t GetSlotIndex() const { return m_slot_index; }

	role_t GetRole() const { return m_role; }
	bool IsMaster() const { return m_role == PR_SINGLE || m_role == PR_HOST; }

	void CompleteTurn() { m_is_turn_complete = true; }
	void UncompleteTurn() { m_is_turn_complete = false; }
	bool IsTurnCompleted() const { return m_is_turn_complete; }

	// The player a script object of class "Player" stands for, or null.
	static Player* Unwrap(osk::Value* value);

	// Name, role, faction (as its own form) and difficulty level.
	types::Buffer Serialize() const override;
	// Errors of the buffer pass on; a failed read changes nothing.
	void Unserialize(types::Buffer& buffer) override;

	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;

	// The identity in serialised script values, and its reader, which finds
	// the receiver's player of that slot.
	static void SerializeScriptObject(types::Buffer* buffer, osk::Wrappable* wrapobj);
	static osk::Value* UnserializeScriptObject(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep, Game* game, types::Buffer* buffer);

private:
	bool m_is_connected = false;
	std::string m_name;
	role_t m_role = PR_NONE;
	slot::Slot* m_slot = nullptr;
	// A snapshot's way to its seat.
	std::function<slot::Slot*()> m_seat;
	size_t m_slot_index = 0;
	faction::Faction* m_faction = nullptr;
	std::string m_difficulty_level;
	bool m_is_turn_complete = false;
	// Made by the copy constructor: never the player a slot holds.
	bool m_is_snapshot = false;

	// A faction read from a buffer (or a snapshot's copy) belongs to the
	// player; m_faction points at it while it is the chosen one.
	std::unique_ptr<faction::Faction> m_own_faction;
	std::function<void(const faction::Faction*)> m_on_release_faction;

	// The natives of script objects reach the player through this, so a
	// member kept by a script after the player is gone fails cleanly.
	std::shared_ptr<Player*> m_self;
};

}  // namespace backend
}  // namespace game
