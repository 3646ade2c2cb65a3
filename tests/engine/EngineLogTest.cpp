/*
 * Checks that log listeners are keyed by their owner's address, and that g_engine follows the
 * engine's lifetime. Each test deletes its engine, so the next starts without one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"

namespace {

// The caller owns the engine and must delete it.
Engine* MakeEngine() {
	return new Engine(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
					  nullptr, nullptr, nullptr);
}

TEST(EngineLogTest, ListenersPerOwnerFirstOneStays) {
	Engine* engine = MakeEngine();
	EXPECT_EQ(g_engine, engine);
	std::vector<std::string> first, second;
	int owner = 0;
	engine->AddLogListener(&owner, [&](const std::string& s) { first.push_back(s); });
	// A second listener for the same owner is ignored and does not replace the first.
	engine->AddLogListener(&owner, [&](const std::string& s) { second.push_back(s); });
	engine->Log("line");
	EXPECT_EQ(first, std::vector<std::string>{ "line" });
	EXPECT_TRUE(second.empty());

	engine->RemoveLogListener(&owner);
	engine->RemoveLogListener(&owner);  // nothing left: no effect
	engine->Log("unheard");
	EXPECT_EQ(first.size(), 1u);
	delete engine;
	EXPECT_EQ(g_engine, nullptr);
}

TEST(EngineLogTest, EveryListenerGetsTheLine) {
	Engine* engine = MakeEngine();
	int a = 0, b = 0;
	std::vector<std::string> got;
	engine->AddLogListener(&a, [&](const std::string& s) { got.push_back("a:" + s); });
	engine->AddLogListener(&b, [&](const std::string& s) { got.push_back("b:" + s); });
	engine->Log("x");
	// Sorting keeps the test independent of the order in which listeners are called.
	std::sort(got.begin(), got.end());
	EXPECT_EQ(got, (std::vector<std::string>{ "a:x", "b:x" }));
	delete engine;
}

}  // namespace
