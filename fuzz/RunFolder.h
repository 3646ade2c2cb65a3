#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Check.h"

namespace fuzz {

// A new folder "<name>-XXXXXX" under the system's temporary folder, removed
// with all it holds when the run ends; a run that ends in a finding keeps it.
inline std::string NewRunFolder(const std::string& name) {
	std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
	Check(mkdtemp(pattern.data()) != nullptr);
	// Never destroyed, so the exit handler can still read it.
	static auto* const folders = new std::vector<std::string>();
	if (folders->empty()) {
		std::atexit([]() {
			for (const auto& folder : *folders) {
				std::error_code ignored;
				std::filesystem::remove_all(folder, ignored);
			}
		});
	}
	folders->push_back(pattern);
	return pattern;
}

}  // namespace fuzz
