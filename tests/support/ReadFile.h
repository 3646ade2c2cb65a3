#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace test {

// The bytes of a file; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
	std::ifstream in(path, std::ios::binary);
	return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

}  // namespace test
