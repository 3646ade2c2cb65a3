// The program entry as a whole: start-up, a run ended from outside, and a
// failure before the engine runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/IdleScript.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

const std::string s_program = TORVIN_PROGRAM;

// Set for every run: a fatal error must never wait for a click on a box.
const std::pair<std::string, std::optional<std::string>> s_no_box = { "TORVIN_NO_MESSAGE_BOX", "1" };

// Runs the program with the prefix in the directory and an idle main script,
// and ends it with a termination request once it has run for a second.
test::ProgramResult RunAndEnd(const test::TempDir& dir, const std::vector<std::string>& args) {
	test::WriteIdleMainScript(dir);
	test::ProgramRun run = { s_program, args, { { "APPDATA", dir.Path() }, s_no_box }, dir.Path() };
	run.on_started = test::EndOnceRunning(1000);
	test::UseOffscreenVideo(run);
	return test::RunProgram(run);
}

TEST(EntryTest, RunsUntilAskedToEndThenExitsCleanly) {
	for (const auto& args : std::vector<std::vector<std::string>>{
			 {}, { "--single-thread" }, { "--single-thread", "--benchmark" }, { "--prefix", "nested/deeper" } }) {
		SCOPED_TRACE(args.empty() ? "no options" : args.back());
		test::TempDir dir;
		const auto result = RunAndEnd(dir, args);
		EXPECT_FALSE(result.timed_out);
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
		{ s_program, { "--prefix", dir.Join("file/TORVIN") }, { { "APPDATA", dir.Path() }, s_no_box }, dir.Path() });
	EXPECT_FALSE(result.timed_out);
	EXPECT_EQ(result.exit_code, 1);
	ASSERT_FALSE(result.output.empty());
	EXPECT_EQ(result.output.back(), '\n');
	EXPECT_NE(result.output.find(dir.Join("file")), std::string::npos) << result.output;
}

}  // namespace
