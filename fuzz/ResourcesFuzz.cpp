// Feeds arbitrary bytes to the reader of one resource record, which reads
// what a host sends in its world snapshot and what the frontend receives with
// a definition. A record that reads writes itself back to the same bytes it
// was read from, up to where it ended.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "game/backend/resource/Resource.h"
#include "types/Buffer.h"

namespace {

using game::backend::resource::Resource;

void Check(bool condition) {
	if (!condition) {
		std::abort();
	}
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
	ReadRecord(bytes);
	return 0;
}
