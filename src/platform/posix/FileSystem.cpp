/*
 * Gives "/" as the one root, and flushes stdio's buffer before fsync, which cannot see it.
 */
#include "platform/FileSystem.h"

#include <unistd.h>

namespace platform {

std::vector<std::string> ListRoots() {
	return { "/" };
}

bool SyncFile(std::FILE* file) {
	return std::fflush(file) == 0 && fsync(fileno(file)) == 0;
}

}  // namespace platform
