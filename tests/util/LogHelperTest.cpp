/*
 * Captures standard output to check what the logger writes, first from one thread and then from
 * four at once. Printing works before Init as well.
 */
#include <gtest/gtest.h>

#include <thread>

#include "common/Mutex.h"
#include "util/LogHelper.h"
#include "util/String.h"

namespace {

using util::LogHelper;

TEST(LogHelperTest, WritesToStandardOutput) {
	testing::internal::CaptureStdout();
	LogHelper::Println("before init", true);
	LogHelper::Init();
	LogHelper::Print("a");
	LogHelper::Print("b");
	LogHelper::Println("c");
	LogHelper::Println("skipped lock", true);
	LogHelper::Print("tail");
	// The tail has no line end, so it is flushed before the capture is read.
	LogHelper::Flush();
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "before init\nabc\nskipped lock\ntail");
}

TEST(LogHelperTest, LinesFromThreadsDoNotInterleave) {
	// The mode is global: it is set before any thread starts and reset before the assertions,
	// which may leave the test early.
	common::Mutex::SetMode(common::Mutex::MM_MULTI_THREAD);
	LogHelper::Init();
	testing::internal::CaptureStdout();
	std::vector<std::thread> threads;
	const std::string line(200, 'x');
	for (int t = 0; t < 4; t++) {
		threads.emplace_back([&, t] {
			for (int i = 0; i < 200; i++) {
				LogHelper::Println(std::to_string(t) + line);
			}
		});
	}
	for (auto& thread : threads) {
		thread.join();
	}
	const auto lines = util::String::Split(testing::internal::GetCapturedStdout(), '\n');
	common::Mutex::SetMode(common::Mutex::MM_UNSET);
	// Four threads times 200 lines; each line is one digit plus 200 letters.
	ASSERT_EQ(lines.size(), 800u);
	for (const auto& l : lines) {
		ASSERT_EQ(l.size(), 201u);
		ASSERT_EQ(l.substr(1), line);
	}
}

}  // namespace
