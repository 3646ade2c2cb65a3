// Feeds arbitrary bytes to the production choice reader (player seats carry
// choices in their blob). Without a running game no facility or unit
// definition is found, so only custom choices read; one that reads writes
// itself back to the same bytes it was read from.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "game/backend/base/production/Production.h"
#include "types/Buffer.h"
#include "Check.h"

namespace {

using game::backend::base::production::Production;

using fuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const std::string bytes(reinterpret_cast<const char*>(data), size);
	types::Buffer buf(bytes);
	std::unique_ptr<Production> choice;
	try {
		choice.reset(Production::Unserialize(buf));
	} catch (const std::runtime_error&) {
		return 0;
	}
	Check(choice->type == Production::PT_CUSTOM);
	types::Buffer written;
	choice->Serialize(written);
	types::Buffer again(written.ToString());
	std::unique_ptr<Production> back(Production::Unserialize(again));
	Check(back->id == choice->id && back->hint == choice->hint && back->intent == choice->intent);
	Check(again.GetRemaining() == 0);
	return 0;
}
