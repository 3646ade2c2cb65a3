// Feeds arbitrary bytes to the reader of the resource list of a world
// snapshot, and to the reader of one resource record, which the frontend also
// uses for the definitions it receives. A list is taken whole or not at all,
// and one that reads writes itself back to bytes that read again to the same
// list; a record that reads writes itself back to the bytes it came from.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "game/backend/Game.h"
#include "game/backend/resource/Resource.h"
#include "game/backend/resource/ResourceManager.h"
#include "types/Buffer.h"
#include "Check.h"

namespace {

using game::backend::resource::Resource;
using game::backend::resource::ResourceManager;

using fuzz::Check;

// Without a linked state the managers live in no space, and without a
// started module the frontend requests go nowhere.
game::backend::Game& TheGame() {
	static game::backend::Game game;
	return game;
}

void ReadResourceList(const std::string& bytes) {
	ResourceManager manager(&TheGame());
	manager.DefineResource(new Resource("KEPT", "Kept", { "k.pcx", { { 1, 2, 3, 4 } } }));
	types::Buffer before;
	manager.Serialize(before);
	types::Buffer buffer(bytes);
	try {
		manager.Unserialize(buffer);
	} catch (const std::runtime_error&) {
		types::Buffer after;
		manager.Serialize(after);
		Check(after.ToString() == before.ToString());
		return;
	}
	Check(manager.GetResourceIds().size() == manager.GetResources().size());
	for (const auto& id : manager.GetResourceIds()) {
		Check(manager.GetResources().at(id)->id == id);
	}
	Check(!manager.IsNoResourceDefined() || manager.GetNoResource().coords.size() == 1);
	types::Buffer written;
	manager.Serialize(written);
	ResourceManager again(&TheGame());
	types::Buffer second(written.ToString());
	again.Unserialize(second);
	Check(second.GetRemaining() == 0);
	Check(again.GetResourceIds() == manager.GetResourceIds());
	types::Buffer rewritten;
	again.Serialize(rewritten);
	Check(rewritten.ToString() == written.ToString());
}

void ReadRecord(const std::string& bytes) {
	types::Buffer buffer(bytes);
	std::unique_ptr<Resource> resource;
	try {
		resource.reset(Resource::Unserialize(buffer));
	} catch (const std::runtime_error&) {
		return;
	}
	const std::string written = resource->Serialize().ToString();
	Check(written == bytes.substr(0, buffer.GetReadPosition()));
	resource->ToString("  ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const std::string bytes(reinterpret_cast<const char*>(data), size);
	ReadResourceList(bytes);
	ReadRecord(bytes);
	return 0;
}
