// Sectioned text files come from the legacy installation and from mods. Any
// bytes must parse into lines and sections without failing, and every
// section line must be one of the file's lines.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "loader/txt/TXTLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const std::string text(reinterpret_cast<const char*>(data), size);
	const loader::txt::txt_t txt = loader::txt::TXTLoader::Parse(text);
	size_t section_lines = 0;
	for (const auto& line : txt.lines) {
		if (line.find('\n') != std::string::npos) {
			std::abort();
		}
	}
	for (const auto& [name, lines] : txt.sections) {
		if (name.find(' ') != std::string::npos || name.find('\n') != std::string::npos) {
			std::abort();
		}
		for (const auto& line : lines) {
			if (line.empty()) {
				std::abort();
			}
		}
		section_lines += lines.size();
		if (&loader::txt::TXTLoader::GetSection(txt, name) != &lines) {
			std::abort();
		}
	}
	if (section_lines > txt.lines.size()) {
		std::abort();
	}
	return 0;
}
