#pragma once

#include <memory>
#include <unordered_map>

#include "loader/sound/SoundLoader.h"

namespace loader {
namespace sound {

// Reads WAV files through WavDecoder, which converts their samples to the
// mixer's format, and keeps them.
class SDL2 : public SoundLoader {
	TORVIN_CLASS(SoundLoader, "SDL2")

public:
	SDL2();
	~SDL2() override;

	types::Sound* LoadSoundImpl(const std::string& path) override;

private:
	std::unordered_map<std::string, std::unique_ptr<types::Sound>> m_sounds;
};

}  // namespace sound
}  // namespace loader
