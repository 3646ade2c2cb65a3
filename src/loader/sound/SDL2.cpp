#include "loader/sound/SDL2.h"

#include <stdexcept>
#include <vector>

#include "loader/sound/WavDecoder.h"
#include "platform/FileSystem.h"
#include "types/Sound.h"
#include "util/FS.h"

namespace loader {
namespace sound {

SDL2::SDL2() = default;

SDL2::~SDL2() = default;

types::Sound* SDL2::LoadSoundImpl(const std::string& path) {
	const auto it = m_sounds.find(path);
	if (it != m_sounds.end()) {
		return it->second.get();
	}
	Log("Loading sound \"" + path + "\"");

	// Read like every other file, so embedded and on-disk files load alike;
	// a file that is missing or unreadable is no sound, as a broken one.
	std::vector<uint8_t> bytes;
	try {
		bytes = util::FS::ReadBinaryFile(path, platform::PATH_SEPARATOR);
	}
	catch (const std::runtime_error&) {
		return nullptr;
	}
	std::unique_ptr<types::Sound> sound = WavDecoder::Decode(bytes.data(), bytes.size());
	if (!sound) {
		return nullptr;
	}
	sound->m_name = path;
	return m_sounds.emplace(path, std::move(sound)).first->second.get();
}

}  // namespace sound
}  // namespace loader
