// The program entry's window on the test's X display: its size and mode,
// and whether it waits for the vertical blank, as the start options set
// them, each seen on the real program.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "support/InterfaceRun.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "support/XWindow.h"

namespace {

// The probe preloaded into each run prints the swap interval that the
// program asks SDL for: 1 waits for the vertical blank, 0 does not.
TEST(EntryDisplayTest, TheWindowFollowsTheStartOptions) {
	struct Case {
		const char* name;
		std::vector<std::string> args;
		uint32_t width;
		uint32_t height;
		int swap_interval;
	};
	// Without --windowed the window takes the display's whole screen.
	for (const auto& c : std::vector<Case>{
			 { "full screen", { "--maxips", "30" }, 1280, 1024, 1 },
			 { "windowed", { "--windowed", "--maxips", "30" }, 1024, 768, 1 },
			 { "sized, benchmark", { "--windowed", "--window-size", "800x600", "--benchmark" }, 800, 600, 0 },
		 }) {
		SCOPED_TRACE(c.name);
		test::TempDir dir;
		// The main task starts once: its script's entry runs once.
		dir.WriteFile("TORVIN_data/default/main.trv.js", "#main((torvin) => { #print('entry'); });\n");
		std::vector<std::string> args = { "--prefix", dir.Join("prefix") };
		args.insert(args.end(), c.args.begin(), c.args.end());
		test::ProgramRun run = { TORVIN_PROGRAM, args,
			{ { "APPDATA", dir.Path() }, { "LD_PRELOAD", TORVIN_SWAP_INTERVAL_PROBE } }, dir.Path() };
		run.timeout_seconds = 240;
		std::atomic<int> pid{ 0 };
		const std::string interval = "swap interval " + std::to_string(c.swap_interval) + "\n";
		const auto result = test::RunWithWindow(
			run,
			[&](test::XWindow& window, test::Output& output) {
				output.WaitFor("] entry\n");
				window.WaitFor(
					[&](const test::Screenshot& shot) { return shot.width == c.width && shot.height == c.height; },
					test::kProgramStepWait,
					"a window of " + std::to_string(c.width) + "x" + std::to_string(c.height));
				output.WaitFor(interval);
				kill(pid.load(), SIGTERM);
			},
			&pid);
		EXPECT_FALSE(result.timed_out);
		EXPECT_EQ(result.exit_code, 0) << result.output;
		EXPECT_EQ(test::Output::Count(result.output, "] entry\n"), 1u) << result.output;
		EXPECT_EQ(test::Output::Count(result.output, "swap interval "), 1u) << result.output;
		EXPECT_EQ(test::Output::Count(result.output, interval), 1u) << result.output;
	}
}

}  // namespace
