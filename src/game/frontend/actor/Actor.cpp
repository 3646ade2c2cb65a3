#include "game/frontend/actor/Actor.h"

namespace game {
namespace frontend {
namespace actor {

Actor::Actor(const std::string& name)
	: scene::actor::Mesh(name, nullptr, TYPE_MESH) {}

}  // namespace actor
}  // namespace frontend
}  // namespace game
