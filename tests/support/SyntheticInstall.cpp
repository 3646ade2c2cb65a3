/*
 * Writes a generated installation into a temporary directory and maps its file names to paths
 * there.
 */
#include "support/SyntheticInstall.h"

#include <filesystem>
#include <stdexcept>

namespace test {

SyntheticInstall::SyntheticInstall(synthinstall::Layout layout, synthinstall::LetterCase letter_case)
	: m_install(layout, letter_case) {
	m_install.Write(m_directory.Path());
}

std::string SyntheticInstall::GetPath(const std::string& name) const {
	return m_directory.Path() + "/" + m_install.GetFile(name).path;
}

// Throws when the file is already gone, so a second removal of the same name fails the test.
void SyntheticInstall::Remove(const std::string& name) const {
	if (!std::filesystem::remove(GetPath(name))) {
		throw std::runtime_error("no file to remove for " + name);
	}
}

}  // namespace test
