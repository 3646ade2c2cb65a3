#pragma once

#include <cstdint>

namespace bench {

// The largest map the game offers, which the speed goals are set on.
inline constexpr uint32_t kHugeMapWidth = 180;
inline constexpr uint32_t kHugeMapHeight = 90;

}
