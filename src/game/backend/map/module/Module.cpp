#include "game/backend/map/module/Module.h"

#include "game/backend/map/Map.h"
#include "util/random/Random.h"

namespace game {
namespace backend {
namespace map {
namespace module {

Module::Module(Map* map)
	: m_map(map) {
}

Module::~Module() = default;

uint8_t Module::RandomRotate() const {
	return static_cast<uint8_t>(m_map->GetRandom()->GetUInt(0, 3));
}

}  // namespace module
}  // namespace map
}  // namespace backend
}  // namespace game
