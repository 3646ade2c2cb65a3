#pragma once

#include <cstdint>
#include <vector>

namespace synthinstall {

// A progressive grey JPEG file of side x side pixels whose scans all refine
// every AC coefficient of every block, each in a few bytes (a run of empty
// blocks): the decoder walks all 63 coefficients of every block once per
// scan. So the time it takes grows with the scans, about 20 bytes each at
// 2048 pixels a side, far more than with the file's bytes. The picture comes
// out an even grey.
std::vector<uint8_t> EncodeScansJpeg(uint16_t side, uint32_t scans);

}  // namespace synthinstall
