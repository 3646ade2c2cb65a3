#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SyntheticDirectory.h"

namespace bench {

// A directory for running the whole program's quick start under a mod of
// the benchmark's own: the synthetic directory, the mod's main script, and
// the environment the program is run in (dummy audio, no message box).
inline std::filesystem::path WriteQuickStartDirectory(
	const std::string& name, const std::string& mod, const std::string& script) {
	setenv("SDL_AUDIODRIVER", "dummy", 0);
	setenv("TORVIN_NO_MESSAGE_BOX", "1", 1);
	const std::filesystem::path dir = WriteSyntheticDirectory(name);
	std::filesystem::create_directories(dir / "TORVIN_data/mods" / mod);
	std::ofstream(dir / "TORVIN_data/mods" / mod / "main.trv.js") << script;
	return dir;
}

// The program's arguments for a quick start of the Gaians on a map of that
// size and a fixed seed, with the mod, windowed, silent and unthrottled.
inline std::vector<std::string> QuickStartArguments(
	const std::filesystem::path& dir, const std::string& mod, const std::string& map_size) {
	return { "--prefix", (dir / "prefix").string(), "--windowed", "--nosound", "--benchmark", "--mods", mod,
		"--nebupath", (dir / "nebu").string(), "--quickstart", "--quickstart-mapsize", map_size,
		"--quickstart-faction", "GAIANS", "--quickstart-seed", "1:2:3:4" };
}

}  // namespace bench
