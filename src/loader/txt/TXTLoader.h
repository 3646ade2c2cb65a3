#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "loader/Loader.h"
#include "loader/txt/Types.h"

namespace loader {
namespace txt {

// Reads sectioned text files once per path and keeps them for its lifetime.
// Used from the main thread only, so it has no lock.
class TXTLoader : public Loader {
	TORVIN_CLASS(Loader, "TXTLoader")

public:
	// Cached by the path exactly as given; the reference stays valid for the
	// loader's lifetime.
	const txt_t& LoadTXT(const std::string& path);
	// std::runtime_error when the file has no section of that name.
	static const std::vector<std::string>& GetSection(const txt_t& txt, const std::string& name);

	// Splits text into lines and sections: a line starting with '#' and
	// holding no blank opens the section it names, or closes the open one when
	// it starts with "#END"; other non-empty lines belong to the open section.
	static txt_t Parse(const std::string& text);

private:
	std::unordered_map<std::string, txt_t> m_txt_files;
};

}  // namespace txt
}  // namespace loader
