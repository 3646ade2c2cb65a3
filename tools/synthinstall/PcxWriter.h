#pragma once

#include <cstdint>
#include <vector>

namespace synthinstall {

class Canvas;

// Encodes a canvas as a version 5 PCX file: one 8-bit plane, run-length
// encoded line by line, followed by the 256-colour palette.
std::vector<uint8_t> EncodePcx(const Canvas& canvas);

}  // namespace synthinstall
