#pragma once

#include <string>
#include <unordered_map>

#include "loader/txt/TXTLoader.h"

namespace loader {
namespace txt {

// Reads the base names of a faction from its text file: the sections
// "BASES" (land) and "WATERBASES" (water).
class FactionTXTLoader : public TXTLoader {
	TORVIN_CLASS(TXTLoader, "FactionTXTLoader")

public:
	// Cached by the path exactly as given. A missing section throws
	// std::runtime_error and caches no record (the parsed file stays cached).
	const faction_data_t& LoadFactionData(const std::string& path);
	// The faction file of that name, resolved through the resource manager.
	const faction_data_t& GetFactionDataByName(const std::string& name);
	const faction_data_t& GetFactionData(resource::resource_id_t id);

private:
	std::unordered_map<std::string, faction_data_t> m_faction_data;
};

}  // namespace txt
}  // namespace loader
