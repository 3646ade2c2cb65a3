/*
 * Builds a faction's record of base names from two sections of its parsed text file and keeps it
 * by path, with lookups by name or id reduced to a path first.
 */
#include "loader/txt/FactionTXTLoader.h"

namespace loader {
namespace txt {

const faction_data_t& FactionTXTLoader::LoadFactionData(const std::string& path) {
	const auto it = m_faction_data.find(path);
	if (it != m_faction_data.end()) {
		return it->second;
	}
	const txt_t& txt = LoadTXT(path);
	faction_data_t data;
	data.land_base_names = GetSection(txt, "BASES");
	data.water_base_names = GetSection(txt, "WATERBASES");
	// References to unordered_map elements survive later insertions, so records handed out earlier
	// stay valid.
	return m_faction_data.emplace(path, std::move(data)).first->second;
}

const faction_data_t& FactionTXTLoader::GetFactionDataByName(const std::string& name) {
	return LoadFactionData(ResolveName(name));
}

const faction_data_t& FactionTXTLoader::GetFactionData(resource::resource_id_t id) {
	return LoadFactionData(GetPath(id));
}

}  // namespace txt
}  // namespace loader
