#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/Engine.h"
#include "support/NullGraphics.h"

namespace gc {
class Object;
class Space;
}  // namespace gc
namespace osk {
class OSK;
}
namespace resource {
class ResourceManager;
}
namespace loader {
namespace font {
class FontLoader;
}
namespace texture {
class TextureLoader;
}
namespace sound {
class SoundLoader;
}
namespace txt {
class TXTLoaders;
}
}  // namespace loader
namespace input {
class Input;
}
namespace audio {
class Audio;
}
namespace game {
namespace backend {
class Game;
}
}  // namespace game

namespace test {

// An engine with a windowless graphics module (for the collector's frame lock)
// and one script engine, for tests of values, contexts and errors. Whatever
// makes or changes collected objects runs through Run; Keep holds an object
// reachable until Forget or the end of the test.
class ScriptWorld {
public:
	// Further modules the engine carries besides the graphics module; none
	// by default.
	struct Modules {
		resource::ResourceManager* resource_manager = nullptr;
		loader::font::FontLoader* font_loader = nullptr;
		loader::texture::TextureLoader* texture_loader = nullptr;
		loader::sound::SoundLoader* sound_loader = nullptr;
		loader::txt::TXTLoaders* txt_loaders = nullptr;
		input::Input* input = nullptr;
		audio::Audio* audio = nullptr;
		game::backend::Game* game = nullptr;
	};

	ScriptWorld();
	explicit ScriptWorld(const Modules& modules);
	~ScriptWorld();

	osk::OSK* GetOSK() const { return m_osk.get(); }
	gc::Space* GetSpace() const;
	NullGraphics& GetGraphics() { return m_graphics; }

	void Run(const std::function<void()>& f);
	void Keep(gc::Object* object);
	void Forget(gc::Object* object);
	// Collects until nothing more goes; returns how many passes deleted some.
	int CollectAll();

	std::vector<std::string> LogLines();

private:
	NullGraphics m_graphics;
	std::unique_ptr<Engine> m_engine;
	std::unique_ptr<osk::OSK> m_osk;
	std::unordered_set<gc::Object*> m_kept;
	std::mutex m_log_mutex;
	std::vector<std::string> m_log;
};

}  // namespace test
