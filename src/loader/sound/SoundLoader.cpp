/*
 * Turns a resource id or a name into the path by which LoadSoundImpl finds or loads the sound.
 */
#include "loader/sound/SoundLoader.h"

namespace loader {
namespace sound {

types::Sound* SoundLoader::GetSound(resource::resource_id_t id) {
	return LoadSoundImpl(GetPath(id));
}

types::Sound* SoundLoader::GetSoundByName(const std::string& name) {
	return LoadSoundImpl(ResolveName(name));
}

}  // namespace sound
}  // namespace loader
