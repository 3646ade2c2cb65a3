#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/TestGame.h"

namespace loader {
namespace sound {
class SDL2;
}
namespace texture {
class SDL2;
}
}  // namespace loader
namespace osk {
namespace builtins {
class Include;
class Math;
}  // namespace builtins
}  // namespace osk
namespace resource {
class ResourceManager;
}

namespace test {

class SyntheticInstall;

// A game module on a synthetic installation for tests of the default game
// scripts: a player of each faction given, seated in slot order, a map
// generated from the seed, and a script context that can include the default
// script tree (scripts see its folder as t.data and the test scripts' folder
// as t.scripts).
class DefaultGame {
public:
	struct Seat {
		std::string faction;
		bool naval = false;
	};

	explicit DefaultGame(const std::vector<Seat>& seats, int64_t width = 20, int64_t height = 10, uint32_t seed = 1);
	~DefaultGame();

	TestGame& World() { return *m_world; }
	game::backend::Game* GetGame() const;

	// Runs a script; its result's text. Script errors pass on.
	std::string Execute(const std::string& source);
	// Runs a script; its error's text, or "" when it ran through.
	std::string Fails(const std::string& source);

	// Runs the options script (setting t's members), sets up the default
	// game's modules (scripts/default_game.trv.js) and initialises the game:
	// "" once it runs without an error shown, else the error that ended the
	// initialisation or those shown.
	std::string Start(const std::string& options = "");
	// Game loops enough for queued events and their consequences to be done.
	void Settle();
	// The texts of the errors the game has shown so far (script errors of
	// event steps and handlers), one a line; each is shown once.
	std::string Errors();

private:
	// Runs the test script of that name (scripts/<name>.trv.js).
	void Load(const std::string& name);

	std::unique_ptr<SyntheticInstall> m_install;
	std::unique_ptr<TempDir> m_data;
	std::unique_ptr<resource::ResourceManager> m_resources;
	std::unique_ptr<loader::texture::SDL2> m_loader;
	std::unique_ptr<loader::sound::SDL2> m_sounds;
	std::unique_ptr<osk::builtins::Include> m_include;
	std::unique_ptr<osk::builtins::Math> m_math;
	std::unique_ptr<TestGame> m_world;
	std::string m_errors;
};

}  // namespace test
