// The program entry as a whole: start-up, a run ended from outside, and a
// failure before the engine runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

const std::string s_program = TORVIN_PROGRAM;

// Runs the program with the prefix in the directory and ends it with a
// termination request after a second.
test::ProgramResult RunAndEnd(const test::TempDir& dir, const std::vector<std::string>& args) {
	std::vector<std::string> all = { "--preserve-status", "-s", "TERM", "1", s_program };
	all.insert(all.end(), args.begin(), args.end());
	return test::RunProgram({ "/usr/bin/timeout", all, { { "APPDATA", dir.Path() } }, dir.Path() });
}

TEST(EntryTest, RunsUntilAskedToEndThenExitsCleanly) {
	for (const auto& args : std::vector<std::vector<std::string>>{
			 {}, { "--single-thread" }, { "--single-thread", "--benchmark" }, { "--prefix", "nested/deeper" } }) {
		SCOPED_TRACE(args.empty() ? "no options" : args.back());
		test::TempDir dir;
		const auto result = RunAndEnd(dir, args);
		EXPECT_EQ(result.exit_code, 0);
		EXPECT_EQ(result.output, "");
		// The prefix directory is made at start-up.
		const std::string prefix = args.size() == 2 && args[0] == "--prefix" ? dir.Join(args[1]) : dir.Join("TORVIN");
		EXPECT_TRUE(std::filesystem::is_directory(prefix)) << prefix;
	}
}

TEST(EntryTest, APrefixThatCannotBeMadeIsAFatalError) {
	test::TempDir dir;
	dir.WriteFile("file", "");
	const auto result = test::RunProgram(
		{ s_program, { "--prefix", dir.Join("file/TORVIN") }, { { "APPDATA", dir.Path() } }, dir.Path() });
	EXPECT_EQ(result.exit_code, 1);
	ASSERT_FALSE(result.output.empty());
	EXPECT_EQ(result.output.back(), '\n');
	EXPECT_NE(result.output.find(dir.Join("file")), std::string::npos) << result.output;
}

}  // namespace
