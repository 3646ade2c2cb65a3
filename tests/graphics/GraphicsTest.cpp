/*
 * Exercises the resize handlers, fullscreen switch and render lock of a test::NullGraphics.
 * Handlers are keyed by an owner's address, so plain local ints serve as owners and their values
 * don't matter. A resize passes height over width to the handlers in registration order, and the
 * tests observe this through captured vectors and counters. Each test builds its own object, so no
 * registration carries over.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "support/NullGraphics.h"

namespace {

TEST(GraphicsTest, AspectRatioIsHeightOverWidthAndHandlersRunInOrder) {
	test::NullGraphics g(1024, 768);
	// The ratio stays zero until the first resize notification, even though the size is known from
	// construction.
	EXPECT_EQ(g.GetAspectRatio(), 0.0f);
	std::vector<std::string> calls;
	int a = 0, b = 0;
	g.AddOnWindowResizeHandler(&a, [&](float r) { calls.push_back("a" + std::to_string(r)); });
	g.AddOnWindowResizeHandler(&b, [&](float r) { calls.push_back("b" + std::to_string(r)); });
	g.OnWindowResize();
	EXPECT_FLOAT_EQ(g.GetAspectRatio(), 0.75f);
	EXPECT_EQ(calls, (std::vector<std::string>{ "a0.750000", "b0.750000" }));

	calls.clear();
	g.RemoveOnWindowResizeHandler(&a);
	g.RemoveOnWindowResizeHandler(&a);  // unknown owner: ignored
	// ResizeWindow notifies by itself. 600 / 800 is again 0.75, so only the missing "a" entry
	// tells this round from the first.
	g.ResizeWindow(800, 600);
	EXPECT_EQ(calls, (std::vector<std::string>{ "b0.750000" }));
}

TEST(GraphicsTest, SecondRegistrationReplacesTheFirst) {
	test::NullGraphics g;
	int owner = 0;
	int first = 0, second = 0;
	g.AddOnWindowResizeHandler(&owner, [&](float) { first++; });
	g.AddOnWindowResizeHandler(&owner, [&](float) { second++; });
	g.OnWindowResize();
	EXPECT_EQ(first, 0);
	EXPECT_EQ(second, 1);
	g.RemoveOnWindowResizeHandler(&owner);
	g.OnWindowResize();  // nothing left, and no "unordered_map::at"
	EXPECT_EQ(second, 1);
}

TEST(GraphicsTest, ThrowingHandlerStopsTheRest) {
	test::NullGraphics g;
	int a = 0, b = 0, ran = 0;
	g.AddOnWindowResizeHandler(&a, [](float) { throw std::runtime_error("bad"); });
	g.AddOnWindowResizeHandler(&b, [&](float) { ran++; });
	// The exception reaches the caller, and b, registered after a, is not called.
	EXPECT_THROW(g.OnWindowResize(), std::runtime_error);
	EXPECT_EQ(ran, 0);
}

TEST(GraphicsTest, ToggleFullscreenLogs) {
	test::LogCapture capture;
	test::NullGraphics g;
	g.ToggleFullscreen();
	EXPECT_TRUE(g.IsFullscreen());
	g.ToggleFullscreen();
	EXPECT_FALSE(g.IsFullscreen());
	// The object id is part of each log line, so the prefix is built from this instance.
	const std::string prefix = "<Graphics::#" + std::to_string(g.GetObjectId()) + "> ";
	EXPECT_EQ(capture.Lines(), (std::vector<std::string>{ prefix + "Setting fullscreen", prefix + "Setting windowed" }));
}

TEST(GraphicsTest, WithRenderLockRunsTheFunctionAndReleasesOnThrow) {
	test::NullGraphics g;
	int ran = 0;
	g.WithRenderLock([&] { ran++; });
	EXPECT_THROW(g.WithRenderLock([] { throw std::runtime_error("x"); }), std::runtime_error);
	g.WithRenderLock([&] { ran++; });  // the lock was released
	EXPECT_EQ(ran, 2);
	EXPECT_THROW(g.WithRenderLock(std::function<void()>()), std::bad_function_call);
}

// Resize handlers of interface elements can remove themselves, or add others,
// while they run: the notification goes on over the owners registered when it
// began, skipping those removed meanwhile.
TEST(GraphicsTest, HandlersMayChangeTheRegistrationsWhileTheyRun) {
	test::NullGraphics g;
	std::vector<std::string> calls;
	int a = 0, b = 0, c = 0;
	// Sized up front so that the element addresses, used as owners, stay valid.
	std::vector<int> late(16);
	// 64 characters exceed the usual in-object string buffer, so the text lives on the heap and
	// reading it from a destroyed handler would touch freed memory.
	g.AddOnWindowResizeHandler(&a, [&, text = std::string(64, 'a')](float) {
		// Removing itself destroys this very handler; what it captured must
		// still be usable afterwards.
		g.RemoveOnWindowResizeHandler(&a);
		g.RemoveOnWindowResizeHandler(&b);
		for (auto& owner : late) {
			g.AddOnWindowResizeHandler(&owner, [&](float) { calls.push_back("late"); });
		}
		calls.push_back(text.substr(0, 1));
	});
	g.AddOnWindowResizeHandler(&b, [&](float) { calls.push_back("b"); });
	g.AddOnWindowResizeHandler(&c, [&](float) { calls.push_back("c"); });
	g.OnWindowResize();
	// b was registered when the round began but removed before its turn; the late owners wait for
	// the next round.
	EXPECT_EQ(calls, (std::vector<std::string>{ "a", "c" }));

	calls.clear();
	g.OnWindowResize();
	std::vector<std::string> expected = { "c" };
	expected.insert(expected.end(), late.size(), "late");
	EXPECT_EQ(calls, expected);
}

}  // namespace
