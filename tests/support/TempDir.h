#pragma once

#include <string>

namespace test {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
public:
	TempDir();
	~TempDir();
	TempDir(const TempDir&) = delete;
	TempDir& operator=(const TempDir&) = delete;

	// Absolute, without a trailing separator.
	const std::string& Path() const { return m_path; }
	// Path() + "/" + relative.
	std::string Join(const std::string& relative) const { return m_path + "/" + relative; }

	// Writes a file (creating its parent directories) and returns its path.
	std::string WriteFile(const std::string& relative, const std::string& content) const;
	std::string ReadFile(const std::string& relative) const;
	void MakeDirectory(const std::string& relative) const;

private:
	std::string m_path;
};

}  // namespace test
