#pragma once

#include <cstdint>

namespace util {
namespace random {

// The whole state of a generator, in the order it is written and parsed
// ("a:b:c:d").
struct state_t {
	uint32_t a;
	uint32_t b;
	uint32_t c;
	uint32_t d;

	bool operator==(const state_t& other) const = default;
};

}  // namespace random
}  // namespace util
