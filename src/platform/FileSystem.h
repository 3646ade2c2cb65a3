#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// This platform's path separator. '\\' in paths is read as a separator too,
// as the legacy data writes it.
inline constexpr char PATH_SEPARATOR = '/';

// The roots of the file systems: drive names where the platform has drives,
// else the one root.
std::vector<std::string> ListRoots();

// Pushes what was written to the file down to the storage device, so a file
// renamed into place afterwards is complete even after a crash. Returns false
// on failure.
bool SyncFile(std::FILE* file);

}  // namespace platform
