/*
 * Checks the identity that common::Class gives its objects: a rising id, a path built from the
 * class texts along the inheritance chain, and a full name that joins path, local name and id. The
 * small classes below differ in whether they declare such a text, which decides what their path
 * contains. The last tests follow the full name into the log, first with no engine and then with a
 * capture that listens.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "common/Class.h"
#include "common/Module.h"
#include "common/Task.h"
#include "common/Thread.h"
#include "support/LogCapture.h"

namespace {

class Plain : public common::Class {
public:
	std::string GetClassName() const override { return "Plain"; }
};

class Outer : public common::Class {
	TORVIN_CLASS(common::Class, "Outer")
};

class Inner : public Outer {
	TORVIN_CLASS(Outer, "Inner")

public:
	void Rename(const std::string& name) { SetLocalName(name); }
};

class BareModule : public common::Module {
public:
	std::string GetClassName() const override { return "BareModule"; }
};

// The path takes the text given here, not the C++ name, so this class shows up as "Main" under
// "Task".
class NamedTask : public common::Task {
	TORVIN_CLASS(common::Task, "Main")
};

TEST(ClassTest, IdsIncreaseByOneAndCopiesKeepTheirSourceId) {
	Plain a;
	Plain b;
	EXPECT_EQ(b.GetObjectId(), a.GetObjectId() + 1);
	Plain copy(a);
	EXPECT_EQ(copy.GetObjectId(), a.GetObjectId());
	// The copy made in between took no new id, so c directly follows b. The exact steps hold only
	// while no other thread creates objects.
	Plain c;
	EXPECT_EQ(c.GetObjectId(), b.GetObjectId() + 1);
}

TEST(ClassTest, IdsAreUniqueAcrossThreads) {
	constexpr int kThreads = 8;
	constexpr int kPerThread = 500;
	// Sized before the threads start, and each thread appends only to its own inner vector, so no
	// lock is needed.
	std::vector<std::vector<uint64_t>> ids(kThreads);
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++) {
		threads.emplace_back([&ids, t] {
			uint64_t last = 0;
			for (int i = 0; i < kPerThread; i++) {
				Plain p;
				if (i > 0) {
					EXPECT_GT(p.GetObjectId(), last);
				}
				last = p.GetObjectId();
				ids[t].push_back(p.GetObjectId());
			}
		});
	}
	for (auto& t : threads) {
		t.join();
	}
	std::vector<uint64_t> all;
	for (auto& v : ids) {
		all.insert(all.end(), v.begin(), v.end());
	}
	std::sort(all.begin(), all.end());
	EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
	// 8 threads with 500 objects each make 4000 ids, so the last minus the first is 3999. Together
	// with the check for duplicates this proves that no id was skipped.
	EXPECT_EQ(all.back() - all.front(), static_cast<uint64_t>(kThreads * kPerThread - 1));
}

TEST(ClassTest, ClassPathsAndFullNames) {
	Inner inner;
	EXPECT_EQ(inner.GetNamespace(), "Outer::Inner::");
	EXPECT_EQ(inner.GetClassName(), "Inner");
	const std::string id = std::to_string(inner.GetObjectId());
	EXPECT_EQ(inner.GetFullName(), "Outer::Inner::#" + id);
	inner.Rename("MAIN");
	EXPECT_EQ(inner.GetFullName(), "Outer::Inner::(MAIN)#" + id);
	EXPECT_EQ(inner.GetLocalName(), "MAIN");

	Plain plain;
	// Plain overrides GetClassName but declares no class text, so its path is empty and the full
	// name is just "#" and the id.
	EXPECT_EQ(plain.GetNamespace(), "");
	EXPECT_EQ(plain.GetFullName(), "#" + std::to_string(plain.GetObjectId()));

	// Module declares no texts of its own, so it adds nothing to the path.
	BareModule module;
	EXPECT_EQ(module.GetNamespace(), "");

	NamedTask task;
	EXPECT_EQ(task.GetFullName(), "Task::Main::#" + std::to_string(task.GetObjectId()));

	common::Thread thread("GAME");
	EXPECT_EQ(thread.GetFullName(), "Thread::(GAME)#" + std::to_string(thread.GetObjectId()));
}

TEST(ClassTest, LogWithoutEngineIsDropped) {
	// With an engine left over from an earlier test, the call below would no longer exercise the
	// case without one.
	ASSERT_EQ(g_engine, nullptr);
	Plain p;
	p.Log("nobody hears this");  // must neither crash nor print
}

TEST(ClassTest, LogLinesReachListenersWithThePrefix) {
	std::string line;
	{
		// The capture lives in its own scope because the check after it expects g_engine to be
		// null again once the capture is gone.
		test::LogCapture capture;
		Inner inner;
		inner.Rename("X");
		inner.Log("hello");
		ASSERT_EQ(capture.Lines().size(), 1u);
		line = capture.Lines()[0];
		EXPECT_EQ(line, "<Outer::Inner::(X)#" + std::to_string(inner.GetObjectId()) + "> hello");
	}
	EXPECT_EQ(g_engine, nullptr);
}

}  // namespace
