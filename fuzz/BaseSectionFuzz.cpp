// Feeds arbitrary bytes to the base manager's section of the world snapshot,
// as a joining player reads it before its game runs: pop definitions are
// defined, base blobs wait unread in the spawn queue. Whatever is refused
// is refused with std::runtime_error.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "game/backend/Game.h"
#include "game/backend/base/BaseManager.h"
#include "osk/ExecutionPointer.h"
#include "osk/Types.h"
#include "types/Buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	static game::backend::Game* game = new game::backend::Game();
	// Without a linked state the manager belongs to no collector space.
	auto manager = std::make_unique<game::backend::base::BaseManager>(game);
	types::Buffer buf(std::string(reinterpret_cast<const char*>(data), size));
	osk::ExecutionPointer ep;
	try {
		manager->Unserialize(nullptr, nullptr, osk::si_t(), ep, buf);
	} catch (const std::runtime_error&) {
	}
	// What was read stays consistent: every definition writes itself again.
	types::Buffer out;
	manager->Serialize(out);
	return 0;
}
