#pragma once

#include <string>

#include "support/TempDir.h"

namespace test {

// The program includes its main script at start: a run that only has to
// idle until it is ended gets one that registers nothing. The data path and
// the script name are relative to the directory, as a run whose working
// directory it is finds them.
void WriteIdleMainScript(const TempDir& dir, const std::string& data_path = "TORVIN_data",
	const std::string& name = "main");

}  // namespace test
