#include "loader/txt/TXTLoader.h"

#include <stdexcept>

#include "platform/FileSystem.h"
#include "util/FS.h"
#include "util/String.h"

namespace loader {
namespace txt {

const txt_t& TXTLoader::LoadTXT(const std::string& path) {
	const auto it = m_txt_files.find(path);
	if (it != m_txt_files.end()) {
		return it->second;
	}
	// Read before inserting, so a file that cannot be read leaves no entry.
	txt_t txt = Parse(util::FS::ReadTextFile(path, platform::PATH_SEPARATOR));
	return m_txt_files.emplace(path, std::move(txt)).first->second;
}

const std::vector<std::string>& TXTLoader::GetSection(const txt_t& txt, const std::string& name) {
	const auto it = txt.sections.find(name);
	if (it == txt.sections.end()) {
		throw std::runtime_error("file does not contain section #" + name);
	}
	return it->second;
}

txt_t TXTLoader::Parse(const std::string& text) {
	txt_t result;
	result.lines = util::String::Split(text, '\n');
	std::vector<std::string>* section = nullptr;
	for (const auto& line : result.lines) {
		if (line.empty()) {
			continue;
		}
		if (line[0] == '#' && line.find(' ') == std::string::npos) {
			if (line.compare(0, 4, "#END") == 0) {
				section = nullptr;
			} else {
				// A repeated header goes on appending to the same section.
				section = &result.sections[line.substr(1)];
			}
			continue;
		}
		if (section) {
			section->push_back(line);
		}
	}
	return result;
}

}  // namespace txt
}  // namespace loader
