#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "types/Serializable.h"

namespace game {
namespace backend {

class State;

namespace slot {

class Slot;

// The ordered seats of the game state; slot i has index i. Slots stay where
// they are while the list grows, since players and bases point at them.
//
// No lock: the seats are read and changed only in script work and in
// exclusive work of the script space (the connection's poll, the game's
// reset), which never overlap; see gc::Space::RunExclusive.
class Slots : public types::Serializable {
	TORVIN_CLASS(types::Serializable, "Slots")

public:
	explicit Slots(State* state);
	Slots(const Slots&) = delete;
	Slots& operator=(const Slots&) = delete;
	~Slots() override;

	uint64_t GetCount() const { return m_slots.size(); }
	// std::out_of_range for an index at or past the count.
	Slot* GetSlot(uint64_t index) const;
	const std::vector<Slot*>& GetSlots() const { return m_slots; }

	// Destroys the slots from count on, then appends new ones up to count.
	void Resize(uint64_t count);
	void Clear();

	// The count, then each slot's form as a string item.
	types::Buffer Serialize() const override;
	// The count comes from the peer: it is checked against the bytes left
	// before the list changes.
	void Unserialize(types::Buffer& buffer) override;

private:
	State* const m_state;
	std::vector<Slot*> m_slots;
};

}  // namespace slot
}  // namespace backend
}  // namespace game
