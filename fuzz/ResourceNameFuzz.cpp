// Resource names come from legacy text, scripts, mods and peers. Whatever the
// name, a lookup must end inside the default tree or the installation, or
// find nothing; it must never fail in any other way.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "resource/ResourceManager.h"

namespace {

namespace fs = std::filesystem;

struct Setup {
	fs::path root;
	fs::path install;
	fs::path defaults;
	std::unique_ptr<resource::ResourceManager> manager;
	size_t inputs = 0;

	Setup() {
		std::string pattern = (fs::temp_directory_path() / "torvin-fuzz-XXXXXX").string();
		if (!mkdtemp(pattern.data())) {
			std::abort();
		}
		root = fs::canonical(pattern);
		install = root / "install";
		defaults = root / "data" / "default";
		// An installation of empty files is enough to be found.
		for (const char* marker : { "vendra.exe", "vendrax.exe", "arialnb.ttf", "arialnbi.ttf", "arialni.ttf" }) {
			Touch(install / marker);
		}
		resource::ResourceManager table("");
		for (resource::resource_id_t id = 1; id <= resource::ResourceManager::MAX_RESOURCE_ID; id++) {
			const std::string& name = table.GetFilename(id);
			Touch(name.ends_with(".wav") ? install / "fx" / name : install / name);
		}
		Touch(install / "facs" / "fac001.pcx");
		Touch(defaults / "scripts" / "main.trv.js");
		// Files outside both roots that a name must never reach.
		Touch(root / "secret.txt");
		Touch(root / "data" / "secret.txt");
		Reset();
	}

	~Setup() {
		std::error_code ignored;
		fs::remove_all(root, ignored);
	}

	static void Touch(const fs::path& path) {
		fs::create_directories(path.parent_path());
		std::ofstream(path) << "x";
	}

	// A fresh manager now and then, so the remembered names do not pile up.
	void Reset() {
		manager = std::make_unique<resource::ResourceManager>((root / "data").string());
		manager->Init({ install.string() }, resource::IT_AUTO);
	}
};

bool IsBelow(const fs::path& path, const fs::path& directory) {
	const auto mismatch = std::mismatch(directory.begin(), directory.end(), path.begin(), path.end());
	return mismatch.first == directory.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	static Setup setup;
	if (++setup.inputs % 4096 == 0) {
		setup.Reset();
	}
	const std::string name(reinterpret_cast<const char*>(data), size);
	const std::string& path = setup.manager->TryResolveName(name);
	if (path.empty()) {
		return 0;
	}
	const fs::path found = fs::weakly_canonical(path);
	if (!fs::is_regular_file(found) || (!IsBelow(found, setup.install) && !IsBelow(found, setup.defaults))) {
		std::fprintf(stderr, "name \"%s\" resolved to %s\n", name.c_str(), path.c_str());
		std::abort();
	}
	return 0;
}
