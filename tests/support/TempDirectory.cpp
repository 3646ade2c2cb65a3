/*
 * Makes a temporary directory under a random name, optionally enters it, and on destruction goes
 * back to the previous working directory before deleting the tree.
 */
#include "support/TempDirectory.h"

#include <fstream>
#include <random>
#include <stdexcept>

namespace test {

namespace fs = std::filesystem;

TempDirectory::TempDirectory(bool enter) {
	std::random_device device;
	for (int attempt = 0; attempt < 100; attempt++) {
		const fs::path path = fs::temp_directory_path() / ("torvin-test-" + std::to_string(device()));
		// False means the directory already exists; it is then left alone and another number is
		// tried, up to 100 times.
		if (fs::create_directory(path)) {
			m_path = fs::canonical(path);
			break;
		}
	}
	if (m_path.empty()) {
		throw std::runtime_error("cannot create a temporary directory");
	}
	if (enter) {
		m_previous = fs::current_path();
		fs::current_path(m_path);
	}
}

TempDirectory::~TempDirectory() {
	std::error_code ec;
	// Empty unless the constructor entered the directory. Leaving comes first, so that the process
	// does not stand in a directory being removed.
	if (!m_previous.empty()) {
		fs::current_path(m_previous, ec);
	}
	// Tests may leave entries without permissions behind.
	for (const auto& entry : fs::recursive_directory_iterator(m_path, ec)) {
		fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
	}
	fs::remove_all(m_path, ec);
}

void TempDirectory::WriteFile(const std::string& name, const std::string& content) const {
	const fs::path path = m_path / name;
	fs::create_directories(path.parent_path());
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out << content;
	if (!out) {
		throw std::runtime_error("cannot write " + path.string());
	}
}

}  // namespace test
