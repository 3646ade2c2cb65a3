#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/Util.h"

namespace util {

// Paths and whole files. Every operation takes sep, the separator the caller
// writes its paths with; this platform's own is '/', and '\\' inside a path is
// read as a separator as well.
//
// Existence tests and reads see two sources: the disk and the files compiled
// into the program (embedded::GetFiles). The table is looked up by the key
// form of the path, which is made from the text alone, so a partial data
// folder on disk overrides the embedded files one by one and hides nothing
// else. Existence asks the table first, reads ask the disk first.
//
// Failures of the file system other than a path's plain absence (an
// unreadable parent directory and the like) propagate as
// std::filesystem::filesystem_error.
class FS : public Util {
	TORVIN_CLASS(Util, "FS")

public:
	// Path text.
	static std::string JoinPath(const std::vector<std::string>& parts, char sep);
	static std::string GetCurrentDirectory(char sep);
	static std::string GetDirName(const std::string& path, char sep);
	static std::string GetBaseName(const std::string& path, char sep);
	// From the last '.' after the last sep, or empty.
	static std::string GetExtension(const std::string& path, char sep);
	// Every '.'-suffix of the last element in file order: ".trv", ".js".
	static std::vector<std::string> GetExtensions(const std::string& path, char sep);
	// Every '\\' replaced by sep.
	static std::string ConvertPath(const std::string& path, char sep);
	// An upper-case letter followed by ':'.
	static bool IsDriveLetter(const std::string& text);
	// Starts with a separator.
	static bool IsAbsolutePath(const std::string& path, char sep);
	// Drops leading pairs of '.' and sep; "." alone gives the empty text.
	static std::string StripLeadingDotSlash(const std::string& path, char sep);
	// Absolute paths unchanged, else the working directory, sep and the path
	// without its leading "./".
	static std::string GetAbsolutePath(const std::string& path, char sep);

	// The key form: separators turned to '/', "." and ".." folded, from the
	// text alone.
	static std::string GetEmbeddedKey(const std::string& path);
	// The weakly canonical form on disk, with this platform's separator.
	static std::string GetNativePath(const std::string& path, char sep);

	// An embedded file, or anything on disk. On disk, a path whose status
	// cannot be read (too long, no permission, a loop of links) is absent.
	static bool Exists(const std::string& path, char sep);
	// An embedded file, or a regular file on disk.
	static bool IsFile(const std::string& path, char sep);
	// A directory on disk (the table holds no directories).
	static bool IsDirectory(const std::string& path, char sep);
	static bool DirectoryExists(const std::string& path, char sep);
	static bool FileExists(const std::string& path, char sep);
	// Creates the directory with every missing parent.
	static void CreateDirectoryIfNotExists(const std::string& path, char sep);

	// The whole file: a regular file on disk, else the embedded file. Throws
	// std::runtime_error naming the path as given when there is neither, or
	// when the file on disk cannot be read.
	static std::string ReadTextFile(const std::string& path, char sep);
	static std::vector<uint8_t> ReadBinaryFile(const std::string& path, char sep);
	// Replaces the file's content: writes a temporary file beside it and
	// renames it into place, so a failure never leaves a half-written file.
	// Missing parent directories are not created. Throws std::runtime_error
	// naming the path when the file cannot be written.
	static void WriteTextFile(const std::string& path, const std::string& text, char sep);

	// "/" on this platform.
	static std::vector<std::string> ListDrives();
	// The directory's entries sorted byte for byte; names only, or the
	// directory, a separator and the name with full_paths. Empty when the
	// directory cannot be listed.
	static std::vector<std::string> ListDirectory(std::string directory, bool full_paths, char sep);
	// Finds the entry that the relative name (components separated by '/' or
	// '\\') names under the directory, whatever the letter case of each
	// component on disk: the name as written, the common case forms, then a
	// listing. Returns the directory, '/' and the names as found, or the empty
	// text when there is no such entry.
	static std::string ResolvePathCaseInsensitive(const std::string& directory, const std::string& name);
};

}  // namespace util
