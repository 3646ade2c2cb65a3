// Feeds arbitrary bytes to the sprite record reader that facility, pop and
// production-choice blobs use. A record that reads writes itself back in a
// form that reads again to an equal record.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "game/backend/base/SpriteRender.h"
#include "types/Buffer.h"
#include "Check.h"

namespace {

using game::backend::base::sprite_render_t;

using fuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	types::Buffer buf(std::string(reinterpret_cast<const char*>(data), size));
	sprite_render_t render;
	try {
		render = sprite_render_t::Unserialize(buf);
	} catch (const std::runtime_error&) {
		return 0;
	}
	types::Buffer written;
	render.Serialize(written);
	types::Buffer again(written.ToString());
	Check(sprite_render_t::Unserialize(again) == render);
	Check(again.GetRemaining() == 0);
	render.ToString("  ");
	render.GetTextureKey();
	return 0;
}
