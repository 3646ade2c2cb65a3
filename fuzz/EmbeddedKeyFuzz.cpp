// The key form is built from path texts that scripts, mods and peers supply.
// Any text must normalise without fault, to the lexical normal form of the
// path with both separators read as such.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "util/FS.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const std::string path(reinterpret_cast<const char*>(data), size);
	const std::string key = util::FS::GetEmbeddedKey(path);

	std::string unified = path;
	std::replace(unified.begin(), unified.end(), '\\', '/');
	const std::string expected = std::filesystem::path(unified).lexically_normal().generic_string();
	if (key != expected) {
		std::fprintf(stderr, "key \"%s\" expected \"%s\"\n", key.c_str(), expected.c_str());
		std::abort();
	}
	if (key.find('\\') != std::string::npos || util::FS::GetEmbeddedKey(key) != key) {
		std::abort();
	}
	return 0;
}
