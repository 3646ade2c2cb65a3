#pragma once

#include <cstddef>

namespace embedded {

// One file compiled into the program: its key and its exact bytes. The build
// generates one constant of this type per file; being a plain aggregate of
// constants, it is ready before any code runs.
struct Entry {
	const char* key;
	const char* data;
	size_t size;
};

}  // namespace embedded
