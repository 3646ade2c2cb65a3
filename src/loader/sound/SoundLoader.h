#pragma once

#include <string>

#include "loader/Loader.h"

namespace types {
class Sound;
}

namespace loader {
namespace sound {

// Reads sound files once per path and keeps them for its lifetime; callers
// borrow the sounds. Used from the main thread only, so it has no lock.
class SoundLoader : public Loader {
	TORVIN_CLASS(Loader, "SoundLoader")

public:
	// Null when the file cannot be read as a sound; such a failure is not
	// remembered, so a later request tries again.
	types::Sound* GetSound(resource::resource_id_t id);
	types::Sound* GetSoundByName(const std::string& name);

	// The sound of the file at that path, cached by the path exactly as
	// given.
	virtual types::Sound* LoadSoundImpl(const std::string& path) = 0;
};

}  // namespace sound
}  // namespace loader
