// Defines the frontend's resource pictures through the packed forms the
// frontend requests carry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/backend/resource/Resource.h"
#include "game/frontend/resource/ResourceManager.h"
#include "types/Buffer.h"

namespace test {

// Packs the resource and reads it back, so the manager gets what a request would deliver and not
// the object built here. The unpacked resource is freed on return, so whatever the manager needs
// later it must take during the call.
inline void DefineResourcePictures(game::frontend::resource::ResourceManager* rm, const std::string& id,
	const std::vector<game::backend::resource::Resource::rect_t>& coords, const std::string& file = "newicons.pcx") {
	using game::backend::resource::Resource;
	types::Buffer packed(Resource(id, id, { file, coords }).Serialize().ToString());
	std::unique_ptr<Resource> resource(Resource::Unserialize(packed));
	rm->DefineResource(resource.get());
}

inline void DefineNoResourcePicture(
	game::frontend::resource::ResourceManager* rm, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
	types::Buffer written;
	written.WriteString("newicons.pcx");
	// The order is the format: file name first, then left, top, right, bottom, as the values carry
	// no labels.
	for (const int64_t v : { x1, y1, x2, y2 }) {
		written.WriteInt(v);
	}
	types::Buffer packed(written.ToString());
	rm->DefineNoResource(packed);
}

}  // namespace test
