/*
 * Builds the list of files a game installation of a given layout holds and writes them to disk.
 * The constructor passes engine names to Add, which derives each path from the layout and the
 * letter case, so a file keeps two names: the one it is looked up by and the one it is written
 * under. Write walks the list and takes the bytes from GetContent by engine name, which is why
 * layout and letter case don't affect them. The list grows during construction alone; afterwards
 * the public methods just read it.
 */
#include "synthinstall/SyntheticInstall.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "synthinstall/Artwork.h"

namespace synthinstall {

namespace {

// Both conversions cover ASCII letters and ignore the locale; other bytes pass through unchanged.
char ToUpper(char c) {
	return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char ToLower(char c) {
	return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Positions count from the start of the component, dots and blanks included: ALTERNATING turns
// "ok.wav" into "oK.WaV", CAPITALISED turns "menu up.wav" into "Menu up.wav".
std::string ApplyToComponent(const std::string& component, LetterCase letter_case) {
	std::string result = component;
	for (size_t i = 0; i < result.size(); i++) {
		switch (letter_case) {
			case LetterCase::AS_IS:
				break;
			case LetterCase::UPPER:
				result[i] = ToUpper(result[i]);
				break;
			case LetterCase::CAPITALISED:
				result[i] = i == 0 ? ToUpper(result[i]) : ToLower(result[i]);
				break;
			case LetterCase::ALTERNATING:
				result[i] = i % 2 ? ToUpper(result[i]) : ToLower(result[i]);
				break;
		}
	}
	return result;
}

std::string Extension(const std::string& name) {
	const size_t slash = name.rfind('/');
	const size_t dot = name.rfind('.');
	// A dot before the last slash belongs to a directory, so "a.b/c" has no extension.
	if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
		return "";
	}
	return name.substr(dot);
}

// File contents are the same in every layout and letter case, and drawing
// them is the slow part, so each is made once per process.
std::shared_ptr<const std::vector<uint8_t>> GetContent(const std::string& name) {
	static std::mutex mutex;
	static std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> cache;
	{
		// The lock is released before the content is made, so a slow drawing doesn't hold up
		// threads that want other files.
		std::lock_guard guard(mutex);
		const auto it = cache.find(name);
		if (it != cache.end()) {
			return it->second;
		}
	}
	auto content = std::make_shared<const std::vector<uint8_t>>(MakeFileContent(name));
	std::lock_guard guard(mutex);
	// Two threads may have made the same content meanwhile; emplace keeps the first, and both
	// callers get that one.
	return cache.emplace(name, std::move(content)).first->second;
}

}  // namespace

std::string ApplyLetterCase(const std::string& path, LetterCase letter_case) {
	std::string result;
	size_t start = 0;
	while (true) {
		const size_t slash = path.find('/', start);
		// Without a further slash the count is still at least the remaining length, and substr
		// stops at the end of the path.
		result += ApplyToComponent(path.substr(start, slash - start), letter_case);
		if (slash == std::string::npos) {
			break;
		}
		result += '/';
		start = slash + 1;
	}
	return result;
}

const std::vector<std::string>& SyntheticInstall::GetResourceNames() {
	static const std::vector<std::string> names = [] {
		std::vector<std::string> result = { "palette.pcx", "interface.pcx", "jackal.pcx", "icons.pcx",
			"newicons.pcx", "aliencit.pcx", "flags.pcx", "units.pcx", "texture.pcx", "ter1.pcx", "console_x.pcx",
			"console_x2_a.pcx", "console2_a.pcx", "logo.pcx", "openinga.pcx", "space_sm.pcx", "moon1.pcx",
			"moon2.pcx", "moon3.pcx" };
		// These 27 names, S1L1C1 to S3L3C3, take ids 20 to 46. The id is the position plus one, so
		// inserting or moving a name shifts those after it.
		for (int s = 1; s <= 3; s++) {
			for (int l = 1; l <= 3; l++) {
				for (int c = 1; c <= 3; c++) {
					result.push_back("S" + std::to_string(s) + "L" + std::to_string(l) + "C" + std::to_string(c) + ".pcx");
				}
			}
		}
		const char* rest[] = { "xi.pcx", "xf.pcx", "gaians.pcx", "hive.pcx", "univ.pcx", "morgan.pcx",
			"spartans.pcx", "believe.pcx", "peace.pcx", "cyborg.pcx", "pirates.pcx", "drone.pcx", "angels.pcx",
			"fungboy.pcx", "caretake.pcx", "usurper.pcx", "arialn.ttf", "arialnb.ttf", "opening menu.wav",
			"ok.wav", "menu up.wav", "menu down.wav", "menu out.wav", "amenu2.wav", "mmenu.wav",
			"cpu turn complete.wav", "CPU please don't go.wav" };
		result.insert(result.end(), std::begin(rest), std::end(rest));
		return result;
	}();
	return names;
}

const char* SyntheticInstall::GetTypeName(Layout layout) {
	switch (layout) {
		case Layout::GOG_STEAM:
			return "gog";
		case Layout::LOKI:
			return "loki";
		case Layout::LEGACY:
			return "legacy";
	}
	return "";
}

SyntheticInstall::SyntheticInstall(Layout layout, LetterCase letter_case)
	: m_layout(layout)
	, m_letter_case(letter_case) {
	// Add reads m_layout and m_letter_case, so both must be set before the first file is added.
	switch (layout) {
		case Layout::GOG_STEAM:
			for (const char* marker : { "vendra.exe", "vendrax.exe", "arialnbi.ttf", "arialni.ttf" }) {
				Add(marker, FileKind::MARKER);
			}
			break;
		case Layout::LOKI:
			for (const char* marker : { "nebu", "nebux", "nebu.sh", "nebux.sh" }) {
				Add(marker, FileKind::MARKER);
			}
			break;
		case Layout::LEGACY:
			for (const char* marker : { "vendra.exe", "vendrax.exe", "arialb.ttf", "ariali.ttf", "arialr.ttf" }) {
				Add(marker, FileKind::MARKER);
			}
			break;
	}
	for (const auto& name : GetResourceNames()) {
		// The CD release has neither of these: the engine takes arialn.ttf
		// and openinga.pcx in their place.
		if (layout == Layout::LEGACY && (name == "arialnb.ttf" || name == "logo.pcx")) {
			continue;
		}
		const std::string extension = Extension(name);
		// What is neither .pcx nor .wav counts as a font, so a resource of a new type needs its
		// own case here.
		Add(name, extension == ".pcx" ? FileKind::IMAGE : extension == ".wav" ? FileKind::SOUND : FileKind::FONT);
	}
	for (const char* name : { "facs/fac001.pcx", "facs/fac003.pcx", "facs/fac038.pcx" }) {
		Add(name, FileKind::IMAGE);
	}
	for (const auto& stem : FactionStems()) {
		Add(stem + ".txt", FileKind::TEXT);
	}
	for (const char* name : { "psi attack.wav", "psi blow.wav" }) {
		Add(name, FileKind::SOUND);
	}
}

// Markers stay in the top directory under their own names. For LOKI, "menu up.wav" becomes
// "fx/menu up.wav", then "fx/menu_up.wav", then "data/fx/menu_up.wav"; the letter case comes last
// and so covers the added directories too, giving "DATA/FX/MENU_UP.WAV" for UPPER.
void SyntheticInstall::Add(const std::string& name, FileKind kind) {
	std::string path = name;
	const std::string extension = Extension(name);
	if (kind != FileKind::MARKER) {
		if (extension == ".wav") {
			path = "fx/" + path;
		} else if (extension == ".ttf" && m_layout == Layout::LOKI) {
			path = "fonts/" + path;
		}
		if (m_layout == Layout::LOKI) {
			for (auto& c : path) {
				if (c == ' ') {
					c = '_';
				}
			}
			path = "data/" + path;
		}
	}
	// The GOG marker arialnb.ttf is also resource 64: one file serves both.
	for (const auto& file : m_files) {
		// The first entry of a name wins, along with its kind and path; names are compared with
		// their case.
		if (file.name == name) {
			return;
		}
	}
	m_files.push_back({ name, ApplyLetterCase(path, m_letter_case), kind });
}

bool SyntheticInstall::HasFile(const std::string& name) const {
	for (const auto& file : m_files) {
		if (file.name == name) {
			return true;
		}
	}
	return false;
}

// The reference points into m_files and is good for as long as this object lives.
const File& SyntheticInstall::GetFile(const std::string& name) const {
	for (const auto& file : m_files) {
		if (file.name == name) {
			return file;
		}
	}
	throw std::out_of_range("the synthetic installation holds no file " + name);
}

void SyntheticInstall::Write(const std::string& directory) const {
	namespace fs = std::filesystem;
	for (const auto& file : m_files) {
		const fs::path path = fs::path(directory) / file.path;
		// With an error code the call doesn't throw, so the message can name the directory. One
		// that already exists is no error.
		std::error_code error;
		fs::create_directories(path.parent_path(), error);
		if (error) {
			throw std::runtime_error("cannot create directory " + path.parent_path().string() + ": " + error.message());
		}
		const auto content = GetContent(file.name);
		std::ofstream out(path, std::ios::binary | std::ios::trunc);
		out.write(reinterpret_cast<const char*>(content->data()), static_cast<std::streamsize>(content->size()));
		// Closing flushes what is still buffered, so the check has to come after it; a failed open
		// shows up there as well. Files written before a failure remain.
		out.close();
		if (!out) {
			throw std::runtime_error("cannot write " + path.string());
		}
	}
}

}  // namespace synthinstall
