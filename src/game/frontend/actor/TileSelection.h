#pragma once

#include <cstdint>

#include "game/frontend/actor/Actor.h"
#include "util/Timer.h"

namespace types {
class Vec3;
}

namespace game {
namespace frontend {
namespace actor {

// The pulsing frame laid on the corners of the selected tile. Built for one
// tile; a new selection gets a new actor.
class TileSelection : public Actor {
	TORVIN_CLASS(Actor, "TileSelection")

public:
	// The tile's centre and corners, in world coordinates.
	TileSelection(const types::Vec3& center, const types::Vec3& left, const types::Vec3& top,
		const types::Vec3& right, const types::Vec3& bottom);

	// Catches up with every pulse tick since the last call.
	void Iterate() override;

	float GetPulseLevel() const { return m_pulse_level; }

private:
	float m_pulse_level = 1.0f;
	int8_t m_pulse_direction = -1;
	util::Timer m_pulse_timer;
};

}  // namespace actor
}  // namespace frontend
}  // namespace game
