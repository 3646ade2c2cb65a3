#pragma once

#include <filesystem>
#include <string>

namespace test {

// A fresh, empty directory under the system's temporary folder, removed with
// everything in it on destruction. With enter, it is also the working
// directory for the object's lifetime.
class TempDirectory {
public:
	explicit TempDirectory(bool enter = false);
	~TempDirectory();
	TempDirectory(const TempDirectory&) = delete;
	TempDirectory& operator=(const TempDirectory&) = delete;

	const std::filesystem::path& Path() const { return m_path; }
	// The path of a name inside the directory, as text.
	std::string operator/(const std::string& name) const { return (m_path / name).string(); }

	// Writes a file (creating its parent directories) with the given bytes.
	void WriteFile(const std::string& name, const std::string& content) const;

private:
	std::filesystem::path m_path;
	std::filesystem::path m_previous;
};

}  // namespace test
