#pragma once

#include <string>

#include "scene/actor/Mesh.h"

namespace game {
namespace frontend {
namespace actor {

// A mesh actor that the frontend game module advances once per main-thread
// iteration.
class Actor : public scene::actor::Mesh {
	TORVIN_CLASS(scene::actor::Mesh, "Actor")

public:
	explicit Actor(const std::string& name);

	virtual void Iterate() {}
};

}  // namespace actor
}  // namespace frontend
}  // namespace game
