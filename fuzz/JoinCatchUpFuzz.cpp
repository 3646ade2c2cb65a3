// Feeds arbitrary bytes to a joining player's reader of what its snapshot
// does not carry (seat values, production choices, base production, script
// state), as the host's catch-up event hands them over; the base manager
// knows one facility, "A", so that choices of it read whole. Whatever
// is refused is refused with std::runtime_error or a script error, and
// leaves the seats readable.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "SectionWorld.h"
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	auto& world = fuzz::SectionWorld();
	const std::string bytes(reinterpret_cast<const char*>(data), size);
	gc::Space* space = world.osk->GetGCSpace();
	space->Accumulate(world.osk, [&]() {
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
	});
	while (space->Collect()) {
	}
	return 0;
}
