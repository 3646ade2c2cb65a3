// Feeds arbitrary bytes to the reader of a map's render state (the second
// item of a map's full serialised form). What reads writes itself back to
// the same bytes, and its records are linked within the state.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "game/backend/map/MapState.h"
#include "types/Buffer.h"
#include "Check.h"

namespace {

using fuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const std::string bytes(reinterpret_cast<const char*>(data), size);
	game::backend::map::MapState ms;
	try {
		types::Buffer buffer(bytes);
		ms.Unserialize(buffer);
	} catch (const std::runtime_error&) {
		return 0;
	}
	const auto* first = ms.tile_states.data();
	const auto* end = first + ms.tile_states.size();
	const size_t w = ms.dimensions.x;
	for (size_t y = 0; y < ms.dimensions.y; y++) {
		for (size_t x = y & 1; x < w; x += 2) {
			const auto* ts = ms.GetTileState(x, y);
			for (const auto* n : { ts->W, ts->NW, ts->N, ts->NE, ts->E, ts->SE, ts->S, ts->SW }) {
				Check(n >= first && n < end);
			}
		}
	}
	const std::string written = ms.Serialize().ToString();
	game::backend::map::MapState again;
	types::Buffer buffer(written);
	again.Unserialize(buffer);
	Check(again.Serialize().ToString() == written);
	return 0;
}
