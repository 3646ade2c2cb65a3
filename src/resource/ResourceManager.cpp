/*
 * Maps ids and names to files on disk. The constructor builds the id table and describes three
 * installation layouts; Init tries them on the candidate directories, and ResolveAll stores the
 * first one in which all ids are found. GetPath then answers from that stored table, while
 * TryResolveName searches by name through the mods, the default tree and the installation, using
 * the path rules Init stored. A generation counter ties remembered names to the installation they
 * were looked up with.
 */
#include "resource/ResourceManager.h"

#include <filesystem>
#include <stdexcept>

#include "config/Config.h"
#include "engine/Engine.h"
#include "platform/FileSystem.h"
#include "util/FS.h"

namespace resource {

namespace {

constexpr char SEP = platform::PATH_SEPARATOR;

// The table of ids and file names. Ids 20 to 46 are the planet pictures,
// built below.
const std::pair<resource_id_t, const char*> RESOURCE_FILES[] = {
	{ 1, "palette.pcx" },
	{ 2, "interface.pcx" },
	{ 3, "jackal.pcx" },
	{ 4, "icons.pcx" },
	{ 5, "newicons.pcx" },
	{ 6, "aliencit.pcx" },
	{ 7, "flags.pcx" },
	{ 8, "units.pcx" },
	{ 9, "texture.pcx" },
	{ 10, "ter1.pcx" },
	{ 11, "console_x.pcx" },
	{ 12, "console_x2_a.pcx" },
	{ 13, "console2_a.pcx" },
	{ 14, "logo.pcx" },
	{ 15, "openinga.pcx" },
	{ 16, "space_sm.pcx" },
	{ 17, "moon1.pcx" },
	{ 18, "moon2.pcx" },
	{ 19, "moon3.pcx" },
	{ 47, "xi.pcx" },
	{ 48, "xf.pcx" },
	{ 49, "gaians.pcx" },
	{ 50, "hive.pcx" },
	{ 51, "univ.pcx" },
	{ 52, "morgan.pcx" },
	{ 53, "spartans.pcx" },
	{ 54, "believe.pcx" },
	{ 55, "peace.pcx" },
	{ 56, "cyborg.pcx" },
	{ 57, "pirates.pcx" },
	{ 58, "drone.pcx" },
	{ 59, "angels.pcx" },
	{ 60, "fungboy.pcx" },
	{ 61, "caretake.pcx" },
	{ 62, "usurper.pcx" },
	{ 63, "arialn.ttf" },
	{ 64, "arialnb.ttf" },
	{ 65, "opening menu.wav" },
	{ 66, "ok.wav" },
	{ 67, "menu up.wav" },
	{ 68, "menu down.wav" },
	{ 69, "menu out.wav" },
	{ 70, "amenu2.wav" },
	{ 71, "mmenu.wav" },
	{ 72, "cpu turn complete.wav" },
	{ 73, "CPU please don't go.wav" },
};

// Changes only ASCII letters, whatever the locale, so the bytes of UTF-8 characters pass through
// unaltered.
char LowerByte(char c) {
	return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A name or candidate directory the file system cannot even look at (too
// long, say) names nothing there; the search goes on with the next one.
std::string Lookup(const std::string& directory, const std::string& name) {
	try {
		return util::FS::ResolvePathCaseInsensitive(directory, name);
	} catch (const std::filesystem::filesystem_error&) {
		return "";
	}
}

bool IsFile(const std::string& path) {
	try {
		return util::FS::IsFile(path, SEP);
	} catch (const std::filesystem::filesystem_error&) {
		return false;
	}
}

}  // namespace

// The layout values stand in the order of layout_t: required files, subdirectory, directory by
// extension, blanks to underscores, and file names replaced by id.
ResourceManager::ResourceManager(const std::string& data_path)
	: m_default_data_directory(util::FS::JoinPath({ data_path, "default" }, SEP))
	, m_gog_steam_layout{ { "vendra.exe", "vendrax.exe", "arialnb.ttf", "arialnbi.ttf", "arialni.ttf" }, "",
		{ { ".wav", "fx" } }, false, {} }
	, m_loki_layout{ { "nebu", "nebux", "nebu.sh", "nebux.sh" }, "data", { { ".wav", "fx" }, { ".ttf", "fonts" } },
		true, {} }
	, m_legacy_layout{ { "vendra.exe", "vendrax.exe", "arialb.ttf", "ariali.ttf", "arialr.ttf" }, "",
		{ { ".wav", "fx" } }, false, { { 64, "arialn.ttf" }, { 14, "openinga.pcx" } } } {
	for (const auto& [id, name] : RESOURCE_FILES) {
		m_filenames[id] = name;
	}
	for (int s = 1; s <= 3; s++) {
		for (int l = 1; l <= 3; l++) {
			for (int c = 1; c <= 3; c++) {
				// The three digits count in base 3 from 20: S2L3C1 gives 20 + 9 + 6 + 0 = 35, and
				// S3L3C3 gives 46, the last id before the table resumes at 47.
				const auto id = static_cast<resource_id_t>(20 + 9 * (s - 1) + 3 * (l - 1) + (c - 1));
				m_filenames[id] =
					"S" + std::to_string(s) + "L" + std::to_string(l) + "C" + std::to_string(c) + ".pcx";
			}
		}
	}
	m_resource_ids.reserve(MAX_RESOURCE_ID);
	for (resource_id_t id = 1; id <= MAX_RESOURCE_ID; id++) {
		// Slot 0 of the names stays empty and is not entered here, so 0 is free to mean "not
		// found" in FindResourceId.
		m_resource_ids.emplace(m_filenames[id], id);
	}
}

resource_id_t ResourceManager::FindResourceId(const std::string& filename) const {
	const auto it = m_resource_ids.find(filename);
	return it == m_resource_ids.end() ? 0 : it->second;
}

const std::string& ResourceManager::GetFilename(resource_id_t id) const {
	if (id == 0 || id > MAX_RESOURCE_ID) {
		throw std::out_of_range("resource id " + std::to_string(id) + " is not in the table");
	}
	return m_filenames[id];
}

const std::string& ResourceManager::GetPath(resource_id_t id) const {
	// Until a layout has been accepted the path slots are empty strings, so they are refused
	// rather than handed out.
	if (!m_is_resolved || id == 0 || id > MAX_RESOURCE_ID) {
		throw std::out_of_range("resource id " + std::to_string(id) + " has no path");
	}
	return m_resolved_paths[id];
}

// Accepts only relative names without a ".." part. Both slashes count as separators on every
// system, so "a\..\b" is refused just as "a/../b" is, while "a..b" passes.
bool ResourceManager::StaysInside(const std::string& name) {
	// Names come from legacy text, scripts, mods and peers: none may reach
	// outside the directory it is looked up in.
	if (name.empty() || name[0] == '/' || name[0] == '\\') {
		return false;
	}
	// A drive letter is refused even without a slash after it, since "c:x" is not relative to the
	// directory searched.
	if (name.size() >= 2 && name[1] == ':' &&
		((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
		return false;
	}
	size_t start = 0;
	while (start <= name.size()) {
		size_t end = name.find_first_of("/\\", start);
		if (end == std::string::npos) {
			end = name.size();
		}
		// The length test comes first, so name[start] is not read for the empty part after a
		// trailing slash.
		if (end - start == 2 && name[start] == '.' && name[start + 1] == '.') {
			return false;
		}
		start = end + 1;
	}
	return true;
}

// Searches the mods and the default tree on each call, so a file that appears there later is still
// found. A remembered entry spares only the search of the installation. A name that StaysInside
// refuses skips every lookup and ends with an empty path.
const std::string& ResourceManager::TryResolveName(const std::string& name) {
	// Folding the case makes "OK.wav" and "ok.wav" share one entry; the lookups themselves get the
	// name as it was written.
	std::string key = name;
	for (auto& c : key) {
		c = LowerByte(c);
	}

	std::string path;
	if (StaysInside(name)) {
		// The first mod directory in configuration order that holds the name
		// wins, then the default tree, then the installation.
		const config::Config* config = g_engine ? g_engine->GetConfig() : nullptr;
		if (config) {
			for (const auto& mod_path : config->GetModPaths()) {
				path = Lookup(mod_path, name);
				if (!path.empty()) {
					break;
				}
			}
		}
		if (path.empty()) {
			path = Lookup(m_default_data_directory, name);
		}
		if (path.empty()) {
			const auto it = m_remembered.find(key);
			// Failures are remembered too: an empty path of the current generation is returned
			// without another search or log line.
			if (it != m_remembered.end() && it->second.generation == m_generation) {
				return it->second.path;
			}
			// Before an installation is known there is nothing to search: an
			// empty directory would make the name a path from the root.
			if (!m_install_directory.empty()) {
				// Only the installation uses the layout's directories and underscores; mods and
				// the default tree are searched for the plain name. Overrides are not applied
				// here, as they belong to ids.
				path = Lookup(m_install_directory, BuildRelativePath(name, m_extension_paths, m_blanks_to_underscores));
			}
		}
		// A match may be a directory, which counts as not found.
		if (!path.empty() && !IsFile(path)) {
			path.clear();
		}
	}

	if (path.empty()) {
		Log("Failed to resolve resource \"" + name + "\"");
	} else {
		Log("Resolved resource \"" + name + "\" to " + path);
	}
	// The entry is updated in place, so references handed out earlier stay
	// valid and see the latest result.
	auto& entry = m_remembered[key];
	entry.path = std::move(path);
	entry.generation = m_generation;
	return entry.path;
}

const std::string& ResourceManager::ResolveName(const std::string& name) {
	const std::string& path = TryResolveName(name);
	if (path.empty()) {
		throw std::runtime_error("could not resolve resource (path does not exist or is not a file: " + name + ")");
	}
	return path;
}

// Autodetection tries all three layouts on one directory before it moves to the next, so the order
// of the paths outweighs the order of the layouts. An explicit type looks at the first path only.
// If nothing fits it throws, and an installation found by an earlier call stays in use, because
// ResolveAll stores nothing until it has succeeded.
void ResourceManager::Init(const std::vector<std::string>& paths, install_type_t type) {
	// An explicit type names every missing file; autodetection stays quiet
	// about the layouts it rules out.
	const bool report = type != IT_AUTO;
	if (!paths.empty()) {
		switch (type) {
			case IT_AUTO:
				for (const auto& path : paths) {
					if (TryLayout(path, m_gog_steam_layout, report)) {
						// GoG and Steam share one layout and cannot be told apart here, so
						// autodetection reports IT_STEAM for both.
						m_detected_type = IT_STEAM;
						return;
					}
					if (TryLayout(path, m_loki_layout, report)) {
						m_detected_type = IT_LOKI;
						return;
					}
					if (TryLayout(path, m_legacy_layout, report)) {
						m_detected_type = IT_LEGACY;
						return;
					}
				}
				break;
			case IT_GOG:
			case IT_STEAM:
				if (TryLayout(paths.front(), m_gog_steam_layout, report)) {
					// With an explicit request the caller's own choice between the two is kept.
					m_detected_type = type;
					return;
				}
				break;
			case IT_LOKI:
				if (TryLayout(paths.front(), m_loki_layout, report)) {
					m_detected_type = IT_LOKI;
					return;
				}
				break;
			case IT_LEGACY:
				if (TryLayout(paths.front(), m_legacy_layout, report)) {
					m_detected_type = IT_LEGACY;
					return;
				}
				break;
			default:
				break;
		}
	}

	std::string message = "Unable to find NEBU distribution (tried paths: ";
	for (const auto& path : paths) {
		message += path + "; ";
	}
	message += "). Run from NEBU directory or pass it with --nebupath argument";
	Log(message);
	if (type == IT_AUTO) {
		Log("Also try --nebutype with your NEBU installation type (e.g. GoG, Loki, Stellar Bundle), this will give "
			"more descriptive errors if some files are not found.");
	}
	throw std::runtime_error(message);
}

bool ResourceManager::TryLayout(const std::string& path, const layout_t& layout, bool report) {
	// The required files are a quick test that rules out most wrong directories before every id is
	// looked up. They are sought in the candidate itself, not in the layout's subdirectory.
	if (!CheckFiles(path, layout.required_files, report)) {
		return false;
	}
	std::string directory = path;
	if (!layout.subdirectory.empty()) {
		// The subdirectory may be written in any letter case, like the files.
		directory = Lookup(path, layout.subdirectory);
		if (directory.empty()) {
			// Keeps a usable path for ResolveAll and its messages; an empty directory would turn
			// the names into paths from the root.
			directory = util::FS::JoinPath({ path, layout.subdirectory }, SEP);
		}
	}
	return ResolveAll(directory, layout.extension_paths, layout.blanks_to_underscores, layout.overrides, report);
}

bool ResourceManager::CheckFiles(
	const std::string& directory, const std::vector<std::string>& files, bool report) const {
	for (const auto& file : files) {
		const std::string path = Lookup(directory, file);
		if (path.empty() || !IsFile(path)) {
			if (report) {
				Log("Could not find file: " + util::FS::JoinPath({ directory, file }, SEP));
			}
			// Stops at the first missing file, so one call logs at most one name.
			return false;
		}
	}
	return true;
}

// Resolves every id into a local array and touches the members only after the last one is found,
// so a layout that fails halfway leaves the previous state whole.
bool ResourceManager::ResolveAll(const std::string& directory, const extension_paths_t& extension_paths,
	bool blanks_to_underscores, const overrides_t& overrides, bool report) {
	// One slot more than the highest id, so that ids index directly; slot 0 stays empty.
	std::array<std::string, MAX_RESOURCE_ID + 1> resolved;
	for (resource_id_t id = 1; id <= MAX_RESOURCE_ID; id++) {
		const auto it = overrides.find(id);
		// An override changes only the file that is looked up: in the legacy layout id 14 resolves
		// to "openinga.pcx", yet GetFilename still returns "logo.pcx".
		const std::string& name = it == overrides.end() ? m_filenames[id] : it->second;
		std::string path = Lookup(directory, BuildRelativePath(name, extension_paths, blanks_to_underscores));
		if (path.empty() || !IsFile(path)) {
			if (report) {
				Log("Could not resolve file: " + util::FS::JoinPath({ directory, name }, SEP));
			}
			return false;
		}
		resolved[id] = std::move(path);
	}

	m_install_directory = directory;
	m_resolved_paths = std::move(resolved);
	m_is_resolved = true;
	m_extension_paths = extension_paths;
	m_blanks_to_underscores = blanks_to_underscores;
	// From here on, entries remembered under the old number no longer match in TryResolveName, so
	// those names are searched for again.
	m_generation++;
	for (resource_id_t id = 1; id <= MAX_RESOURCE_ID; id++) {
		Log("Resolved resource #" + std::to_string(id) + " to " + m_resolved_paths[id]);
	}
	return true;
}

// Puts the directory listed for the extension in front of the name; other extensions get none.
// With the Loki rules "menu up.wav" becomes "menu_up.wav" below "fx".
std::string ResourceManager::BuildRelativePath(
	const std::string& name, const extension_paths_t& extension_paths, bool blanks_to_underscores) {
	std::string result;
	const auto it = extension_paths.find(util::FS::GetExtension(name, SEP));
	if (it != extension_paths.end()) {
		result = it->second + SEP;
	}
	result += name;
	// Runs over the whole result, so blanks in the directory part would be replaced as well.
	if (blanks_to_underscores) {
		for (auto& c : result) {
			if (c == ' ') {
				c = '_';
			}
		}
	}
	return result;
}

}  // namespace resource
