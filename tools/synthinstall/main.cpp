// Writes a synthetic installation of the legacy game into a directory, for
// trying the program out without the game: torvin --nebupath DIRECTORY.

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "synthinstall/SyntheticInstall.h"

namespace {

// The caller picks the stream: stdout when help was asked for, stderr after a mistake.
void Usage(FILE* out) {
	std::fprintf(out,
		"Usage: torvin-synthinstall [--layout gog|steam|loki|legacy]\n"
		"                           [--case as-is|upper|capitalised|alternating] DIRECTORY\n"
		"Writes a synthetic installation of the legacy game (GOG layout, names as-is\n"
		"by default) into DIRECTORY.\n");
}

// On an unknown word the result is false and *layout keeps its value. "gog" and "steam" give the
// same layout.
bool ParseLayout(const std::string& text, synthinstall::Layout* layout) {
	if (text == "gog" || text == "steam") {
		*layout = synthinstall::Layout::GOG_STEAM;
	} else if (text == "loki") {
		*layout = synthinstall::Layout::LOKI;
	} else if (text == "legacy") {
		*layout = synthinstall::Layout::LEGACY;
	} else {
		return false;
	}
	return true;
}

// Words must match exactly, in lower case; as in ParseLayout, a failure leaves the target
// untouched.
bool ParseCase(const std::string& text, synthinstall::LetterCase* letter_case) {
	if (text == "as-is") {
		*letter_case = synthinstall::LetterCase::AS_IS;
	} else if (text == "upper") {
		*letter_case = synthinstall::LetterCase::UPPER;
	} else if (text == "capitalised") {
		*letter_case = synthinstall::LetterCase::CAPITALISED;
	} else if (text == "alternating") {
		*letter_case = synthinstall::LetterCase::ALTERNATING;
	} else {
		return false;
	}
	return true;
}

}  // namespace

int main(int argc, char** argv) {
	synthinstall::Layout layout = synthinstall::Layout::GOG_STEAM;
	synthinstall::LetterCase letter_case = synthinstall::LetterCase::AS_IS;
	std::string directory;
	for (int i = 1; i < argc; i++) {
		const std::string arg = argv[i];
		// Arguments are handled from left to right, so a mistake before --help is reported
		// instead.
		if (arg == "--help") {
			Usage(stdout);
			return 0;
		}
		// An option in last place has no value to take; it fails this test and ends up as an
		// unexpected argument.
		if ((arg == "--layout" || arg == "--case") && i + 1 < argc) {
			const std::string value = argv[++i];
			const bool ok = arg == "--layout" ? ParseLayout(value, &layout) : ParseCase(value, &letter_case);
			if (!ok) {
				std::fprintf(stderr, "ERROR: unknown value for %s: %s\n", arg.c_str(), value.c_str());
				Usage(stderr);
				return 1;
			}
		} else if (!arg.empty() && arg[0] != '-' && directory.empty()) {
			// The first argument without a leading dash is the directory; a second one is refused,
			// since directory is no longer empty.
			directory = arg;
		} else {
			std::fprintf(stderr, "ERROR: unexpected argument: %s\n", arg.c_str());
			Usage(stderr);
			return 1;
		}
	}
	if (directory.empty()) {
		Usage(stderr);
		return 1;
	}
	// Failures while building the list or writing the files arrive here as exceptions and become a
	// message and exit code 1.
	try {
		const synthinstall::SyntheticInstall install(layout, letter_case);
		install.Write(directory);
		// The name comes from the layout, not from the argument, so --layout steam is reported as
		// "gog".
		std::printf("Wrote %zu files of a synthetic %s installation to %s\n", install.GetFiles().size(),
			synthinstall::SyntheticInstall::GetTypeName(layout), directory.c_str());
	} catch (const std::exception& e) {
		std::fprintf(stderr, "ERROR: %s\n", e.what());
		return 1;
	}
	return 0;
}
