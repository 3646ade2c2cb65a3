#pragma once

#include <string>
#include <vector>

namespace synthinstall {

// How the legacy game lays its files out. Steam installs like GOG.
enum class Layout {
	GOG_STEAM,
	LOKI,
	LEGACY,
};

// How file and directory names are written on disk. ALTERNATING (lower,
// upper, lower ...) matches none of the usual case forms, so only a
// directory listing finds such names.
enum class LetterCase {
	AS_IS,
	UPPER,
	CAPITALISED,
	ALTERNATING,
};

enum class FileKind {
	MARKER,
	IMAGE,
	SOUND,
	FONT,
	TEXT,
};

struct File {
	// The name the engine asks for: "menu up.wav", "facs/fac001.pcx", "nebu".
	std::string name;
	// Where it is written, relative to the installation directory, with '/'
	// between components, after the layout's subdirectories, blank rule and
	// the letter case.
	std::string path;
	FileKind kind;
};

// A complete synthetic installation of the legacy game: the marker files of
// its layout, every file of the engine's resource table and the further files
// the default game asks for by name (facility pictures, faction text files,
// animation sounds). Nothing in it comes from the legacy game.
class SyntheticInstall {
public:
	SyntheticInstall(Layout layout, LetterCase letter_case);

	Layout GetLayout() const { return m_layout; }
	LetterCase GetLetterCase() const { return m_letter_case; }

	const std::vector<File>& GetFiles() const { return m_files; }
	bool HasFile(const std::string& name) const;
	// std::out_of_range for a name this installation does not hold.
	const File& GetFile(const std::string& name) const;

	// Writes every file below the directory, creating it and the
	// subdirectories; existing files are replaced. std::runtime_error when
	// something cannot be written.
	void Write(const std::string& directory) const;

	// The engine's names for --nebutype: "gog", "loki", "legacy".
	static const char* GetTypeName(Layout layout);

	// The file names of the engine's resource table, in id order (1 to 73).
	static const std::vector<std::string>& GetResourceNames();

private:
	void Add(const std::string& name, FileKind kind);

	Layout m_layout;
	LetterCase m_letter_case;
	std::vector<File> m_files;
};

// Applies a letter case to each component of a '/'-separated path.
std::string ApplyLetterCase(const std::string& path, LetterCase letter_case);

}  // namespace synthinstall
