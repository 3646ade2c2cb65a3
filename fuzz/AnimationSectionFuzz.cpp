// Feeds arbitrary bytes to the animation manager's section of the world
// snapshot, as a joining player reads it. Whatever is refused is refused
// with std::runtime_error; what was read writes itself to bytes that a fresh
// manager reads back to the very same bytes.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "SectionWorld.h"
#include "game/backend/Game.h"
#include "game/backend/animation/AnimationManager.h"
#include "types/Buffer.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	static game::backend::Game* game = new game::backend::Game();
	// Without a linked state the managers belong to no collector space.
	auto manager = std::make_unique<game::backend::animation::AnimationManager>(game);
	types::Buffer buf(std::string(reinterpret_cast<const char*>(data), size));
	try {
		manager->Unserialize(buf);
	} catch (const std::runtime_error&) {
	}
	types::Buffer written;
	manager->Serialize(written);
	const std::string once = written.ToString();
	auto fresh = std::make_unique<game::backend::animation::AnimationManager>(game);
	types::Buffer read(once);
	fresh->Unserialize(read);
	Check(read.GetRemaining() == 0);
	types::Buffer again;
	fresh->Serialize(again);
	Check(again.ToString() == once);
	return 0;
}
