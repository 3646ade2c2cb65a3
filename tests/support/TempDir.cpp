/*
 * Creates a uniquely named directory, offers file access relative to it and deletes the whole tree
 * on destruction.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace test {

TempDir::TempDir() {
	std::string pattern = (std::filesystem::temp_directory_path() / "torvin-test-XXXXXX").string();
	std::vector<char> buffer(pattern.begin(), pattern.end());
	// mkdtemp fills in the X characters in place, so it needs a writable, null-terminated copy of
	// the pattern.
	buffer.push_back('\0');
	if (!mkdtemp(buffer.data())) {
		throw std::runtime_error("cannot create a temporary directory");
	}
	// Symbolic links are resolved, so the path compares equal to what other code gets by resolving
	// it.
	m_path = std::filesystem::canonical(buffer.data()).string();
}

TempDir::~TempDir() {
	// The error code overload keeps a failed removal from throwing out of the destructor.
	std::error_code ec;
	std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::WriteFile(const std::string& relative, const std::string& content) const {
	const std::filesystem::path path = Join(relative);
	std::filesystem::create_directories(path.parent_path());
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out << content;
	if (!out) {
		throw std::runtime_error("cannot write " + path.string());
	}
	return path.string();
}

std::string TempDir::ReadFile(const std::string& relative) const {
	// Binary mode gives the bytes back as they are; an empty file yields an empty string, a
	// missing one throws.
	std::ifstream in(Join(relative), std::ios::binary);
	if (!in) {
		throw std::runtime_error("cannot read " + Join(relative));
	}
	return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void TempDir::MakeDirectory(const std::string& relative) const {
	std::filesystem::create_directories(Join(relative));
}

}  // namespace test
