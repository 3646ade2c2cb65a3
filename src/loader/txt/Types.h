#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace loader {
namespace txt {

// A sectioned text file of the legacy game.
struct txt_t {
	// Every line of the file in order, empty ones included, without line ends.
	std::vector<std::string> lines;
	// Section name (without the '#') to the section's lines in file order.
	std::unordered_map<std::string, std::vector<std::string>> sections;
};

// The base names of one faction.
struct faction_data_t {
	std::vector<std::string> land_base_names;
	std::vector<std::string> water_base_names;
};

}  // namespace txt
}  // namespace loader
