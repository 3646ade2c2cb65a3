#pragma once

#include <string>

namespace test {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TemporaryDirectory {
public:
	TemporaryDirectory();
	~TemporaryDirectory();
	TemporaryDirectory(const TemporaryDirectory&) = delete;
	TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

	// Without a trailing '/'.
	const std::string& GetPath() const { return m_path; }

private:
	std::string m_path;
};

}  // namespace test
