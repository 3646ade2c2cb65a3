/*
 * Writes a main script that holds nothing but a comment, in the data path's default folder.
 */
#include "support/IdleScript.h"

namespace test {

void WriteIdleMainScript(const TempDir& dir, const std::string& data_path, const std::string& name) {
	dir.WriteFile(data_path + "/default/" + name + ".trv.js", "// Registers no entry: the program idles.\n");
}

}  // namespace test
