// Feeds arbitrary bytes to the pop definition reader (frontend request 21 and
// the world snapshot carry its blob). A definition that reads writes itself
// back in a form that reads again to an equal definition.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "game/backend/base/PopDef.h"
#include "types/Buffer.h"
#include "Check.h"

namespace {

using game::backend::base::PopDef;

using fuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	types::Buffer buf(std::string(reinterpret_cast<const char*>(data), size));
	std::unique_ptr<PopDef> def;
	try {
		def.reset(PopDef::Unserialize(buf));
	} catch (const std::runtime_error&) {
		return 0;
	}
	types::Buffer again(def->Serialize().ToString());
	std::unique_ptr<PopDef> back(PopDef::Unserialize(again));
	Check(back->id == def->id && back->name == def->name && back->flags == def->flags);
	Check(back->renders_human == def->renders_human && back->renders_progenitor == def->renders_progenitor);
	Check(again.GetRemaining() == 0);
	def->ToString("  ");
	return 0;
}
