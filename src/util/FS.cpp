#include "util/FS.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "embedded/Embedded.h"
#include "platform/FileSystem.h"
#include "platform/RandomSource.h"
#include "util/String.h"

namespace util {

namespace fs = std::filesystem;

namespace {

constexpr char NATIVE = platform::PATH_SEPARATOR;

bool IsSeparator(char c) {
	return c == '/' || c == '\\';
}

std::string Unify(const std::string& path) {
	std::string result = path;
	std::replace(result.begin(), result.end(), '\\', NATIVE);
	return result;
}

void Replace(std::string& text, char from, char to) {
	if (from != to) {
		std::replace(text.begin(), text.end(), from, to);
	}
}

bool HasDotDot(const std::string& path) {
	size_t pos = 0;
	while ((pos = path.find("..", pos)) != std::string::npos) {
		const size_t end = pos + 2;
		if ((pos == 0 || IsSeparator(path[pos - 1])) && (end == path.size() || IsSeparator(path[end]))) {
			return true;
		}
		pos = end;
	}
	return false;
}

// The path that disk queries use. Without ".." it is the path itself, which
// the system resolves exactly like its weakly canonical form; with ".." the
// weakly canonical form is needed, as it folds ".." after elements that do
// not exist.
fs::path DiskPath(const std::string& path) {
	fs::path p(Unify(path));
	if (HasDotDot(path)) {
		return fs::weakly_canonical(p);
	}
	return p;
}

// A status that cannot be read (a name too long for the file system, no
// permission, a loop of links) counts as absence: the callers ask whether
// there is something they can use.
fs::file_status DiskStatus(const std::string& path) {
	const fs::file_status absent(fs::file_type::not_found);
	if (path.empty()) {
		return absent;
	}
	fs::path disk;
	try {
		disk = DiskPath(path);
	} catch (const fs::filesystem_error&) {
		return absent;
	}
	std::error_code error;
	const fs::file_status status = fs::status(disk, error);
	return error ? absent : status;
}

const std::string_view* FindEmbedded(const std::string& path) {
	// Asked on every lookup rather than kept in a global, so a lookup made
	// during another file's static initialisation cannot see an unset
	// reference; the call costs one guard check.
	const embedded::files_t& files = embedded::GetFiles();
	const auto it = files.find(FS::GetEmbeddedKey(path));
	return it == files.end() ? nullptr : &it->second;
}

[[noreturn]] void ThrowMissing(const std::string& path) {
	throw std::runtime_error("file \"" + path + "\" does not exist or is not a file");
}

[[noreturn]] void ThrowUnreadable(const std::string& path, int error) {
	throw std::runtime_error("file \"" + path + "\" cannot be read: " + std::strerror(error));
}

[[noreturn]] void ThrowUnwritable(const std::string& path, const std::string& reason) {
	throw std::runtime_error("file \"" + path + "\" cannot be written: " + reason);
}

// Reads a regular file whole into a string or byte vector.
template <typename T>
T ReadWhole(const fs::path& disk, const std::string& path) {
	std::FILE* file = std::fopen(disk.c_str(), "rb");
	if (!file) {
		ThrowUnreadable(path, errno);
	}
	T result;
	if (std::fseek(file, 0, SEEK_END) == 0) {
		const long size = std::ftell(file);
		if (size > 0) {
			result.reserve(static_cast<size_t>(size));
		}
		std::rewind(file);
	}
	// Read to the end rather than trusting the size, which may change meanwhile.
	char buf[65536];
	size_t n;
	while ((n = std::fread(buf, 1, sizeof(buf), file)) > 0) {
		result.insert(result.end(), buf, buf + n);
	}
	const bool failed = std::ferror(file) != 0;
	const int error = errno;
	std::fclose(file);
	if (failed) {
		ThrowUnreadable(path, error);
	}
	return result;
}

template <typename T>
T ReadFile(const std::string& path) {
	if (!path.empty()) {
		const fs::path disk = DiskPath(path);
		if (fs::is_regular_file(fs::status(disk))) {
			return ReadWhole<T>(disk, path);
		}
	}
	if (const auto* data = FindEmbedded(path)) {
		return T(data->begin(), data->end());
	}
	ThrowMissing(path);
}

// The seven case forms tried before a listing, without repeats.
std::vector<std::string> CaseForms(const std::string& name) {
	const std::string ext = FS::GetExtension(name, NATIVE);
	const size_t k = name.size() - ext.size();
	const std::string upper = String::ToUpperCaseCopy(name);
	const std::string lower = String::ToLowerCaseCopy(name);
	std::string capital = lower;
	if (!capital.empty()) {
		capital[0] = upper[0];
	}
	const std::string stem_lower = lower.substr(0, k);
	const std::string stem_upper = upper.substr(0, k);
	const std::string stem_capital = capital.substr(0, k);
	const std::string ext_upper = upper.substr(k);
	const std::string ext_lower = lower.substr(k);
	std::vector<std::string> forms = {
		name,
		upper,
		lower,
		stem_lower + ext_upper,
		stem_upper + ext_lower,
		stem_capital + ext_upper,
		stem_capital + ext_lower,
	};
	std::vector<std::string> result;
	result.reserve(forms.size());
	for (auto& form : forms) {
		if (std::find(result.begin(), result.end(), form) == result.end()) {
			result.push_back(std::move(form));
		}
	}
	return result;
}

// One element of a case-insensitive lookup: the directory, '/' and the entry
// as found, or empty.
std::string ResolveComponent(const std::string& directory, const std::string& name) {
	const std::string prefix = directory + NATIVE;
	for (const auto& form : CaseForms(name)) {
		std::string candidate = prefix + form;
		if (FS::Exists(candidate, NATIVE)) {
			return candidate;
		}
	}
	const std::string lower = String::ToLowerCaseCopy(name);
	for (const auto& entry : FS::ListDirectory(directory, false, NATIVE)) {
		if (String::ToLowerCaseCopy(entry) == lower) {
			return prefix + entry;
		}
	}
	return "";
}

}  // namespace

std::string FS::JoinPath(const std::vector<std::string>& parts, char sep) {
	return String::Join(parts, sep);
}

std::string FS::GetCurrentDirectory(char sep) {
	std::string result = fs::current_path().string();
	Replace(result, NATIVE, sep);
	return result;
}

std::string FS::GetDirName(const std::string& path, char sep) {
	const size_t pos = path.rfind(sep);
	return pos == std::string::npos ? std::string() : path.substr(0, pos);
}

std::string FS::GetBaseName(const std::string& path, char sep) {
	const size_t pos = path.rfind(sep);
	return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string FS::GetExtension(const std::string& path, char sep) {
	const size_t dot = path.rfind('.');
	if (dot == std::string::npos) {
		return "";
	}
	const size_t slash = path.rfind(sep);
	if (slash != std::string::npos && slash > dot) {
		return "";
	}
	return path.substr(dot);
}

std::vector<std::string> FS::GetExtensions(const std::string& path, char sep) {
	std::vector<std::string> result;
	size_t end = path.size();
	while (end > 0) {
		const size_t dot = path.rfind('.', end - 1);
		if (dot == std::string::npos) {
			break;
		}
		const size_t slash = path.rfind(sep, end - 1);
		if (slash != std::string::npos && slash > dot) {
			break;
		}
		result.push_back(path.substr(dot, end - dot));
		end = dot;
	}
	std::reverse(result.begin(), result.end());
	return result;
}

std::string FS::ConvertPath(const std::string& path, char sep) {
	std::string result = path;
	Replace(result, '\\', sep);
	return result;
}

bool FS::IsDriveLetter(const std::string& text) {
	return text.size() == 2 && text[0] >= 'A' && text[0] <= 'Z' && text[1] == ':';
}

bool FS::IsAbsolutePath(const std::string& path, char sep) {
	(void)sep;  // both separators are read as such
	return !path.empty() && IsSeparator(path[0]);
}

std::string FS::StripLeadingDotSlash(const std::string& path, char sep) {
	if (path.size() <= 1) {
		return path == "." ? std::string() : path;
	}
	size_t pos = 0;
	while (pos + 1 < path.size() && path[pos] == '.' && path[pos + 1] == sep) {
		pos += 2;
	}
	return path.substr(pos);
}

std::string FS::GetAbsolutePath(const std::string& path, char sep) {
	if (IsAbsolutePath(path, sep)) {
		return path;
	}
	std::string rest;
	if (path != ".") {
		size_t pos = 0;
		while (pos + 1 < path.size() && path[pos] == '.' && IsSeparator(path[pos + 1])) {
			pos += 2;
		}
		rest = path.substr(pos);
	}
	return GetCurrentDirectory(NATIVE) + sep + rest;
}

std::string FS::GetEmbeddedKey(const std::string& path) {
	// Lexical normal form: runs of separators become one '/', "." elements go,
	// a name followed by ".." goes with it, ".." right after the root goes, a
	// trailing separator stays (but not after ".."), and what ends up empty
	// becomes ".". Built in place, so a lookup allocates only its key.
	if (path.empty()) {
		return "";
	}
	const size_t size = path.size();
	std::string result;
	result.reserve(size);
	const bool root = IsSeparator(path[0]);
	if (root) {
		result += '/';
	}
	const size_t base = result.size();
	size_t count = 0;  // elements in result
	size_t dotdots = 0;  // leading ".." among them
	bool trailing = false;
	size_t pos = 0;
	while (pos < size) {
		while (pos < size && IsSeparator(path[pos])) {
			pos++;
		}
		if (pos == size) {
			trailing = count > 0;
			break;
		}
		size_t end = pos;
		while (end < size && !IsSeparator(path[end])) {
			end++;
		}
		const size_t length = end - pos;
		if (length == 1 && path[pos] == '.') {
			trailing = true;
		}
		else if (length == 2 && path[pos] == '.' && path[pos + 1] == '.') {
			if (count > dotdots) {
				result.resize(count == 1 ? base : result.rfind('/'));
				count--;
				trailing = true;
			}
			else if (!root) {
				if (count > 0) {
					result += '/';
				}
				result += "..";
				count++;
				dotdots++;
				trailing = false;
			}
		}
		else {
			if (count > 0) {
				result += '/';
			}
			result.append(path, pos, length);
			count++;
			trailing = false;
		}
		pos = end;
	}
	if (trailing && count > dotdots) {
		result += '/';
	}
	if (result.empty()) {
		result = ".";
	}
	return result;
}

std::string FS::GetNativePath(const std::string& path, char sep) {
	(void)sep;  // both separators are read as such
	if (path.empty()) {
		return "";
	}
	return fs::weakly_canonical(fs::path(Unify(path))).string();
}

bool FS::Exists(const std::string& path, char sep) {
	(void)sep;
	return FindEmbedded(path) || fs::exists(DiskStatus(path));
}

bool FS::IsFile(const std::string& path, char sep) {
	(void)sep;
	return FindEmbedded(path) || fs::is_regular_file(DiskStatus(path));
}

bool FS::IsDirectory(const std::string& path, char sep) {
	(void)sep;
	return fs::is_directory(DiskStatus(path));
}

bool FS::DirectoryExists(const std::string& path, char sep) {
	return Exists(path, sep) && IsDirectory(path, sep);
}

bool FS::FileExists(const std::string& path, char sep) {
	return Exists(path, sep) && IsFile(path, sep);
}

void FS::CreateDirectoryIfNotExists(const std::string& path, char sep) {
	if (Exists(path, sep) && IsDirectory(path, sep)) {
		return;
	}
	fs::create_directories(DiskPath(path));
}

std::string FS::ReadTextFile(const std::string& path, char sep) {
	(void)sep;
	return ReadFile<std::string>(path);
}

std::vector<uint8_t> FS::ReadBinaryFile(const std::string& path, char sep) {
	(void)sep;
	return ReadFile<std::vector<uint8_t>>(path);
}

void FS::WriteTextFile(const std::string& path, const std::string& text, char sep) {
	(void)sep;
	if (path.empty()) {
		ThrowUnwritable(path, "empty path");
	}
	// Symbolic links are followed, so the link stays and its target changes.
	const fs::path target = fs::weakly_canonical(fs::path(Unify(path)));
	static std::atomic<uint32_t> s_counter{ 0 };
	char suffix[32];
	std::snprintf(suffix, sizeof(suffix), ".%08x%04x.tmp", platform::RandomUInt32(), s_counter.fetch_add(1) & 0xffff);
	fs::path temp = target;
	temp += suffix;

	// Exclusive creation: a stray file of the same name is never overwritten.
	std::FILE* file = std::fopen(temp.c_str(), "wbx");
	if (!file) {
		ThrowUnwritable(path, std::strerror(errno));
	}
	bool ok = text.empty() || std::fwrite(text.data(), 1, text.size(), file) == text.size();
	int error = errno;
	if (ok && !platform::SyncFile(file)) {
		ok = false;
		error = errno;
	}
	if (std::fclose(file) != 0 && ok) {
		ok = false;
		error = errno;
	}
	std::error_code ec;
	if (ok) {
		// A replaced file keeps its permissions.
		const fs::file_status old = fs::status(target, ec);
		if (!ec && fs::is_regular_file(old)) {
			fs::permissions(temp, old.permissions(), ec);
		}
		fs::rename(temp, target, ec);
		if (ec) {
			ok = false;
			error = ec.value();
		}
	}
	if (!ok) {
		fs::remove(temp, ec);
		ThrowUnwritable(path, std::strerror(error));
	}
}

std::vector<std::string> FS::ListDrives() {
	return platform::ListRoots();
}

std::vector<std::string> FS::ListDirectory(std::string directory, bool full_paths, char sep) {
	if (directory.empty()) {
		directory = NATIVE;
	}
	std::vector<std::string> names;
	try {
		for (const auto& entry : fs::directory_iterator(DiskPath(directory))) {
			names.push_back(entry.path().filename().string());
		}
	}
	catch (const fs::filesystem_error&) {
		return {};
	}
	std::sort(names.begin(), names.end());
	if (full_paths) {
		const bool ends_with_sep = IsSeparator(directory.back()) || directory.back() == sep;
		const std::string prefix = ends_with_sep ? directory : directory + NATIVE;
		for (auto& name : names) {
			name = prefix + name;
			Replace(name, NATIVE, sep);
		}
	}
	return names;
}

std::string FS::ResolvePathCaseInsensitive(const std::string& directory, const std::string& name) {
	const std::string unified = Unify(name);
	std::vector<std::string> components;
	for (auto& part : String::Split(unified, NATIVE)) {
		if (!part.empty()) {
			components.push_back(std::move(part));
		}
	}
	// The name exactly as written: one test for the common case, and the one
	// way to reach embedded files below directories that exist only there.
	if (components.size() != 1) {
		std::string exact = directory + NATIVE + unified;
		if (Exists(exact, NATIVE)) {
			return exact;
		}
	}
	std::string current = directory;
	for (const auto& component : components) {
		current = ResolveComponent(current, component);
		if (current.empty()) {
			break;
		}
	}
	return components.empty() ? "" : current;
}

}  // namespace util
