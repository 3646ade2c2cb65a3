#pragma once

#include <string>
#include <vector>

namespace types {
namespace texture {
class Texture;
}
}  // namespace types

namespace game {
namespace frontend {
namespace base {

// What the frontend keeps of a kind of population: its name and its
// pictures, human and progenitor (the textures belong to the texture loader).
struct PopDef {
	std::string name;
	std::vector<types::texture::Texture*> renders_human;
	std::vector<types::texture::Texture*> renders_progenitor;
};

}  // namespace base
}  // namespace frontend
}  // namespace game
