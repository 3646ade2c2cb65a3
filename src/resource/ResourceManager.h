#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/Module.h"
#include "resource/Types.h"

namespace resource {

// Ids of the legacy files the engine addresses by number, 1 to 73; 0 is none.
typedef uint8_t resource_id_t;

// Finds the installed legacy game among candidate directories, recognises its
// layout and resolves every resource id to a file of it; resolves other file
// names through the mod directories, the data directory's default tree and
// then the installation. Names match in any letter case.
class ResourceManager : public common::Module {
	TORVIN_CLASS(common::Module, "ResourceManager")

public:
	static constexpr resource_id_t MAX_RESOURCE_ID = 73;

	explicit ResourceManager(const std::string& data_path);

	install_type_t GetDetectedType() const { return m_detected_type; }

	// The id whose table name equals the name byte for byte; 0 when none.
	resource_id_t FindResourceId(const std::string& filename) const;
	// The table's file name; std::out_of_range for an id outside the table.
	const std::string& GetFilename(resource_id_t id) const;
	// The resolved file; std::out_of_range before a successful Init.
	const std::string& GetPath(resource_id_t id) const;

	// The path of a file of that name, or empty. The reference stays valid for
	// the manager's lifetime and always holds the latest result for the name.
	const std::string& TryResolveName(const std::string& name);
	// As TryResolveName; std::runtime_error when nothing is found.
	const std::string& ResolveName(const std::string& name);

	// Finds the installation among the directories, for the requested type,
	// or throws std::runtime_error. Names remembered earlier are looked up
	// again afterwards.
	void Init(const std::vector<std::string>& paths, install_type_t type);

private:
	typedef std::unordered_map<std::string, std::string> extension_paths_t;
	typedef std::unordered_map<resource_id_t, std::string> overrides_t;

	struct layout_t {
		std::vector<std::string> required_files;
		// Below the candidate directory, or empty for the directory itself.
		std::string subdirectory;
		extension_paths_t extension_paths;
		bool blanks_to_underscores;
		overrides_t overrides;
	};

	struct remembered_t {
		std::string path;
		// The installation the result was found with (see m_generation).
		uint32_t generation;
	};

	bool TryLayout(const std::string& path, const layout_t& layout, bool report);
	bool CheckFiles(const std::string& directory, const std::vector<std::string>& files, bool report) const;
	bool ResolveAll(const std::string& directory, const extension_paths_t& extension_paths,
		bool blanks_to_underscores, const overrides_t& overrides, bool report);
	static std::string BuildRelativePath(
		const std::string& name, const extension_paths_t& extension_paths, bool blanks_to_underscores);
	static bool StaysInside(const std::string& name);

	install_type_t m_detected_type = IT_NONE;
	const std::string m_default_data_directory;
	std::array<std::string, MAX_RESOURCE_ID + 1> m_filenames;
	std::unordered_map<std::string, resource_id_t> m_resource_ids;

	const layout_t m_gog_steam_layout;
	const layout_t m_loki_layout;
	const layout_t m_legacy_layout;

	std::string m_install_directory;
	extension_paths_t m_extension_paths;
	bool m_blanks_to_underscores = false;
	std::array<std::string, MAX_RESOURCE_ID + 1> m_resolved_paths;
	bool m_is_resolved = false;

	// Bumped by every successful Init, so that results found without that
	// installation are looked up again.
	uint32_t m_generation = 0;
	std::unordered_map<std::string, remembered_t> m_remembered;
};

}  // namespace resource
