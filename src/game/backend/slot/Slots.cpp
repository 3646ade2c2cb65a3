#include "game/backend/slot/Slots.h"

#include <stdexcept>
#include <string>

#include "game/backend/slot/Slot.h"
#include "types/Buffer.h"

namespace game {
namespace backend {
namespace slot {

Slots::Slots(State* state)
	: m_state(state) {}

Slots::~Slots() {
	Clear();
}

Slot* Slots::GetSlot(uint64_t index) const {
	if (index >= m_slots.size()) {
		throw std::out_of_range("slot index out of range: " + std::to_string(index));
	}
	return m_slots[index];
}

void Slots::Resize(uint64_t count) {
	while (m_slots.size() > count) {
		delete m_slots.back();
		m_slots.pop_back();
	}
	m_slots.reserve(count);
	while (m_slots.size() < count) {
		m_slots.push_back(new Slot(m_slots.size(), m_state));
	}
}

void Slots::Clear() {
	Resize(0);
}

types::Buffer Slots::Serialize() const {
	types::Buffer buf;
	buf.WriteInt(static_cast<int64_t>(m_slots.size()));
	for (const auto* slot : m_slots) {
		buf.WriteString(slot->Serialize().ToString());
	}
	return buf;
}

void Slots::Unserialize(types::Buffer& buf) {
	const int64_t count = buf.ReadInt();
	// Every slot takes one string item of at least the item overhead, so the
	// bytes left bound the count before the list grows.
	if (count < 0 || static_cast<uint64_t>(count) > buf.GetRemaining() / types::Buffer::kItemOverhead) {
		throw std::runtime_error("invalid slot count: " + std::to_string(count));
	}
	Resize(static_cast<uint64_t>(count));
	for (auto* slot : m_slots) {
		types::Buffer slot_buf(buf.ReadString());
		slot->Unserialize(slot_buf);
	}
}

}  // namespace slot
}  // namespace backend
}  // namespace game
