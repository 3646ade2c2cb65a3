/*
 * Creates a uniquely named directory and removes its tree on destruction, ignoring removal errors.
 */
#include "support/TemporaryDirectory.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace test {

TemporaryDirectory::TemporaryDirectory() {
	std::string pattern = (std::filesystem::temp_directory_path() / "torvin-test-XXXXXX").string();
	std::vector<char> buffer(pattern.begin(), pattern.end());
	// mkdtemp writes the final name into this buffer, so it must be writable and null-terminated;
	// pattern itself keeps the X characters.
	buffer.push_back('\0');
	if (!mkdtemp(buffer.data())) {
		throw std::runtime_error("cannot create a temporary directory from " + pattern);
	}
	m_path = buffer.data();
}

TemporaryDirectory::~TemporaryDirectory() {
	std::error_code ignored;
	std::filesystem::remove_all(m_path, ignored);
}

}  // namespace test
