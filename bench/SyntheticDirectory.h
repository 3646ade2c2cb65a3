#pragma once

#include <filesystem>
#include <string>
#include <unistd.h>

#include "synthinstall/SyntheticInstall.h"

namespace bench {

// A fresh temporary directory for one benchmark, named after it: a synthetic
// installation in "nebu", and empty "data" and "prefix" directories.
inline std::filesystem::path WriteSyntheticDirectory(const std::string& name) {
	const std::filesystem::path dir =
		std::filesystem::temp_directory_path() / ("torvin-bench-" + name + "-" + std::to_string(getpid()));
	std::filesystem::remove_all(dir);
	synthinstall::SyntheticInstall(synthinstall::Layout::GOG_STEAM, synthinstall::LetterCase::AS_IS)
		.Write((dir / "nebu").string());
	std::filesystem::create_directories(dir / "data");
	std::filesystem::create_directories(dir / "prefix");
	return dir;
}

}  // namespace bench
