// Feeds arbitrary parts to a joining player's joining of the host's catch-up
// (the parts of what its snapshot does not carry: seat values, production
// choices, base production, script state), and what they join to to the
// catch-up's reader, as the host's catch-up events hand them over; the base
// manager knows one facility, "A", so that choices of it read whole. The
// input is a run of parts, each a byte with the count of parts said to
// follow it (signed; -128 stands for a reset between games instead), two
// bytes with its length, little-endian, and its bytes; bytes left over that
// make no whole part are one last part of what remains.
//
// A part that does not fit is refused with std::runtime_error and leaves
// nothing held; so is every part after the last one until a reset. Parts
// taken join to exactly their bytes. Whatever the reader refuses it refuses
// with std::runtime_error or a script error, and leaves the seats readable.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "SectionWorld.h"
#include "game/backend/CatchUpParts.h"
#include "game/backend/Game.h"
#include "game/backend/JoinCatchUp.h"
#include "game/backend/State.h"
#include "game/backend/base/BaseManager.h"
#include "game/backend/base/FacilityDef.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "gc/Space.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/Types.h"
#include "osk/context/GlobalContext.h"

using fuzz::Check;

namespace {

constexpr int8_t CATCH_UP_RESET = -128;

void ApplyCatchUp(fuzz::section_world_t& world, gc::Space* space, const std::string& bytes) {
	auto* bm = new game::backend::base::BaseManager(world.game);
	world.game->SetBM(bm);
	bm->DefineFacility(new game::backend::base::FacilityDef(
		"A", "Name A", "Kept", "build", 1, { "units.pcx", 0, 0, 10, 10 }));
	osk::ExecutionPointer ep;
	try {
		game::backend::JoinCatchUp::Apply(world.state, bm, bytes, space, world.global, osk::si_t(), ep);
	} catch (const std::runtime_error&) {
		// A refusal, script exceptions included.
	}
	// What was read writes again as the host would write it.
	Check(!game::backend::JoinCatchUp::Write(world.state, bm).empty());
	for (uint64_t i = 0; i < world.state->slots->GetCount(); i++) {
		world.state->slots->GetSlot(i)->ClearGameData();
	}
	world.game->SetBM(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	auto& world = fuzz::SectionWorld();
	gc::Space* space = world.osk->GetGCSpace();
	space->Accumulate(world.osk, [&]() {
		game::backend::CatchUpParts parts;
		// What the parts taken so far join to, and whether the catch-up
		// ended (completed or refused).
		std::string taken;
		bool ended = false;
		size_t at = 0;
		while (at < size) {
			const int8_t rest = static_cast<int8_t>(data[at]);
			size_t length = size - at - 1;
			size_t from = at + 1;
			if (size - at >= 3) {
				length = std::min<size_t>(data[at + 1] | (static_cast<size_t>(data[at + 2]) << 8), size - at - 3);
				from = at + 3;
			}
			const std::string part(reinterpret_cast<const char*>(data + from), length);
			at = from + length;
			if (rest == CATCH_UP_RESET) {
				parts.Reset();
				Check(parts.GetCapacity() <= std::string().capacity());
				taken.clear();
				ended = false;
				continue;
			}
			bool complete = false;
			try {
				complete = parts.Add(rest, part);
			} catch (const std::runtime_error&) {
				Check(parts.GetCapacity() <= std::string().capacity());
				Check(!parts.IsJoining());
				taken.clear();
				ended = true;
				continue;
			}
			Check(!ended && part.size() <= game::backend::CatchUpParts::PART_SIZE);
			taken += part;
			if (!complete) {
				Check(parts.IsJoining() == (rest > 0));
				continue;
			}
			ended = true;
			const std::string bytes = parts.Take();
			Check(bytes == taken);
			taken.clear();
			ApplyCatchUp(world, space, bytes);
		}
	});
	while (space->Collect()) {
	}
	return 0;
}
