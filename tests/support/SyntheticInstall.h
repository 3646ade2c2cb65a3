#pragma once

#include <string>

#include "support/TempDir.h"
#include "synthinstall/SyntheticInstall.h"

namespace test {

// A synthetic legacy installation written into a temporary directory for
// one test; see tools/synthinstall.
class SyntheticInstall {
public:
	explicit SyntheticInstall(synthinstall::Layout layout,
		synthinstall::LetterCase letter_case = synthinstall::LetterCase::AS_IS);

	// The installation directory, the one to hand the engine (without a
	// trailing '/').
	const std::string& GetDirectory() const { return m_directory.Path(); }

	// The full path of the file the engine asks for by this name, as written
	// on disk; std::out_of_range for a name the installation does not hold.
	std::string GetPath(const std::string& name) const;

	// Deletes one file of the installation, for tests of what is missing.
	void Remove(const std::string& name) const;

	const synthinstall::SyntheticInstall& GetInstall() const { return m_install; }

private:
	TempDir m_directory;
	synthinstall::SyntheticInstall m_install;
};

}  // namespace test
