// Feeds arbitrary bytes to the animation definition reader, which decodes what
// the world snapshot and the view's requests carry. A definition that reads
// writes itself back in a form that reads again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "game/backend/animation/Def.h"
#include "game/backend/animation/FramesRow.h"
#include "types/Buffer.h"
#include "Check.h"

namespace {

using AnimationDef = game::backend::animation::Def;
using game::backend::animation::FramesRow;

using fuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	types::Buffer buf(std::string(reinterpret_cast<const char*>(data), size));
	std::unique_ptr<AnimationDef> def;
	try {
		def.reset(AnimationDef::Unserialize(buf));
	} catch (const std::runtime_error&) {
		return 0;
	}
	Check(def->type == game::backend::animation::AT_FRAMES_ROW);
	const auto* row = static_cast<const FramesRow*>(def.get());
	Check(std::memcmp(&row->AnimationDef::scale_x, &row->FramesRow::scale_x, sizeof(float)) == 0);
	Check(std::memcmp(&row->AnimationDef::scale_y, &row->FramesRow::scale_y, sizeof(float)) == 0);
	const std::string written = AnimationDef::Serialize(def.get()).ToString();
	types::Buffer again(written);
	const std::unique_ptr<AnimationDef> reread(AnimationDef::Unserialize(again));
	Check(again.GetRemaining() == 0);
	Check(AnimationDef::Serialize(reread.get()).ToString() == written);
	def->ToString("  ");
	return 0;
}
