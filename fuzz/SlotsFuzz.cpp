// Feeds arbitrary bytes to the readers of what a host sends about its seats:
// the seat list, one seat and one player. A list that reads writes itself
// back to bytes that read again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "game/backend/Player.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "types/Buffer.h"
#include "Check.h"

namespace {

using game::backend::Player;
using game::backend::slot::Slot;
using game::backend::slot::Slots;

using fuzz::Check;

// Without a game state the players that seats learn are the caller's.
void FreePlayers(const Slots& slots) {
	std::unordered_set<Player*> players;
	for (const auto* slot : slots.GetSlots()) {
		if (slot->GetPlayer()) {
			Check(slot->GetState() == Slot::SS_PLAYER);
			Check(slot->GetPlayer()->GetSlot() == slot);
			players.insert(slot->GetPlayer());
		}
	}
	for (auto* player : players) {
		delete player;
	}
}

void ReadSlotList(const std::string& bytes) {
	Slots slots(nullptr);
	slots.Resize(2);
	types::Buffer buffer(bytes);
	try {
		slots.Unserialize(buffer);
	} catch (const std::runtime_error&) {
		FreePlayers(slots);
		return;
	}
	for (uint64_t i = 0; i < slots.GetCount(); i++) {
		Check(slots.GetSlot(i)->GetIndex() == i);
	}
	const std::string written = slots.Serialize().ToString();
	Slots again(nullptr);
	types::Buffer second(written);
	again.Unserialize(second);
	Check(second.GetRemaining() == 0);
	Check(again.Serialize().ToString() == written);
	FreePlayers(again);
	FreePlayers(slots);
}

void ReadPlayer(const std::string& bytes) {
	Player player("before", Player::PR_SINGLE, nullptr, "citizen");
	const std::string before = player.Serialize().ToString();
	types::Buffer buffer(bytes);
	try {
		player.Unserialize(buffer);
	} catch (const std::runtime_error&) {
		Check(player.Serialize().ToString() == before);
		return;
	}
	const std::string written = player.Serialize().ToString();
	Player again{ types::Buffer(written) };
	Check(again.Serialize().ToString() == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const std::string bytes(reinterpret_cast<const char*>(data), size);
	ReadSlotList(bytes);
	ReadPlayer(bytes);
	return 0;
}
