#pragma once

#include <cstdint>

namespace resource {

// Layout of the legacy game's installation. The configuration only ever asks
// for one of IT_AUTO .. IT_LEGACY; IT_NONE means nothing was detected yet.
enum install_type_t : uint8_t {
	IT_NONE = 0,
	IT_AUTO = 1,
	IT_GOG = 2,
	IT_LOKI = 3,
	IT_STEAM = 4,
	IT_LEGACY = 5,
};

}  // namespace resource
