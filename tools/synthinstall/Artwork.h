#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace synthinstall {

class Canvas;

// The picture the generator draws for an image name of the legacy game
// ("interface.pcx", "facs/fac001.pcx"); std::out_of_range for other names.
Canvas DrawPicture(const std::string& name);

// The bytes of the synthetic file of that name: a PCX picture, a WAV sound,
// a copied DejaVu font, a faction text file or a marker file.
// std::out_of_range for a name the generator does not know; std::runtime_error
// when a font cannot be read.
std::vector<uint8_t> MakeFileContent(const std::string& name);

// Stems of the fourteen faction files ("gaians" for gaians.pcx and gaians.txt).
const std::vector<std::string>& FactionStems();

}  // namespace synthinstall
