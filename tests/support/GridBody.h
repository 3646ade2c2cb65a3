#pragma once

#include <cstdint>
#include <string>

#include "support/BufferItems.h"

namespace test {

// The bytes of a map file (and of a snapshot's tiles item) for a grid of
// any size, every tile present with its coordinates and all else zero,
// written without a grid: sizes that the reader refuses can be written too.
inline std::string GridBody(uint32_t width, uint32_t height) {
	const std::string zeros = [] {
		std::string items;
		for (int i = 0; i < 10; i++) {
			items += IntItem(0);
		}
		return items;
	}();
	std::string body = IntItem(width) + IntItem(height);
	body.reserve(body.size() + static_cast<size_t>(width / 2) * height * (zeros.size() + 32));
	for (uint32_t y = 0; y < height; y++) {
		for (uint32_t x = y & 1; x < width; x += 2) {
			body += StringItem(IntItem(x) + IntItem(y) + zeros);
		}
	}
	return body + Item(1, std::string(1, '\0'));
}

}  // namespace test
