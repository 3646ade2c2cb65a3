#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/Module.h"
#include "common/Thread.h"
#include "support/LogCapture.h"

namespace {

typedef std::chrono::steady_clock::duration duration_t;

// Records its Start/Stop calls in a shared journal, counts iterations and
// keeps the shortest time from one iteration's start to the next and the
// time from the first start to the last. An upper bound on the shortest
// needs only one loop that was not held up. A single loop may look short,
// when the one before it was held up between the thread's own clock reading
// and this module's: the lower bound is on the mean, which such a delay
// shortens only by its share of the whole run.
class JournalModule : public common::Module {
public:
	JournalModule(const std::string& name, std::vector<std::string>& journal, std::mutex& mutex)
		: m_tag(name), m_journal(journal), m_mutex(mutex) {}
	std::string GetClassName() const override { return "JournalModule"; }

	void Start() override { Note("start " + m_tag); }
	void Stop() override { Note("stop " + m_tag); }
	void Iterate() override {
		const auto now = std::chrono::steady_clock::now();
		if (iterations.load() > 0) {
			shortest_loop = std::min(shortest_loop, now - m_last_start);
		}
		else {
			m_first_start = now;
		}
		m_last_start = now;
		iterations++;
		if (throw_on_iteration && iterations == throw_on_iteration) {
			throw std::runtime_error("module failed");
		}
	}

	std::atomic<int> iterations{ 0 };
	int throw_on_iteration = 0;
	// Written by the thread; read once it has been joined.
	duration_t shortest_loop = duration_t::max();
	duration_t MeanLoop() const { return (m_last_start - m_first_start) / std::max(iterations.load() - 1, 1); }

private:
	void Note(const std::string& s) {
		std::lock_guard guard(m_mutex);
		m_journal.push_back(s);
	}
	std::string m_tag;
	std::vector<std::string>& m_journal;
	std::mutex& m_mutex;
	std::chrono::steady_clock::time_point m_first_start;
	std::chrono::steady_clock::time_point m_last_start;
};

void WaitStopped(common::Thread& thread) {
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (thread.IsRunning()) {
		ASSERT_LT(std::chrono::steady_clock::now(), deadline);
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
}

TEST(ThreadTest, StartsInOrderIteratesAtItsRateAndStopsInReverse) {
	test::LogCapture capture;
	std::vector<std::string> journal;
	std::mutex mutex;
	JournalModule a("a", journal, mutex), b("b", journal, mutex), c("c", journal, mutex);
	common::Thread thread("WORKER");
	thread.SetIPS(100.0f);
	thread.AddModule(&a);
	thread.AddModule(&b);
	thread.AddModule(&c);
	EXPECT_FALSE(thread.IsRunning());
	thread.Start();
	EXPECT_TRUE(thread.IsRunning());
	// Half a second's loops, however long they take: one of them is not held
	// up by a busy machine.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while (a.iterations.load() < 50 && std::chrono::steady_clock::now() < deadline) {
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	thread.Stop();
	WaitStopped(thread);
	EXPECT_FALSE(thread.IsRunning());

	// 100 per second: the loops take their 10 ms share on the mean (the
	// clocks of the thread and of the test may differ a little), and a loop
	// that slept twice its share would never come back within 20 ms.
	ASSERT_GE(a.iterations.load(), 50);
	EXPECT_GE(a.MeanLoop(), std::chrono::microseconds(9500));
	EXPECT_LT(a.shortest_loop, std::chrono::milliseconds(20));
	EXPECT_EQ(a.iterations.load(), c.iterations.load());
	EXPECT_EQ(journal, (std::vector<std::string>{ "start a", "start b", "start c", "stop c", "stop b", "stop a" }));

	const std::string prefix = "<Thread::(WORKER)#" + std::to_string(thread.GetObjectId()) + "> ";
	const std::vector<std::string> expected = {
		prefix + "Starting thread",
		prefix + "Thread started, entering main loop",
		prefix + "Sent STOP command",
		prefix + "Received STOP command",
		prefix + "Stopping thread",
		prefix + "Thread stopped",
	};
	EXPECT_EQ(capture.Lines(), expected);
}

TEST(ThreadTest, HighRateDoesNotSleep) {
	std::vector<std::string> journal;
	std::mutex mutex;
	JournalModule a("a", journal, mutex);
	common::Thread thread("FAST");
	thread.SetIPS(999999.9f);
	thread.AddModule(&a);
	thread.Start();
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (a.iterations.load() < 200 && std::chrono::steady_clock::now() < deadline) {
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	thread.Stop();
	WaitStopped(thread);
	ASSERT_GE(a.iterations.load(), 200);
	// A share of about a microsecond: the loop comes back far sooner than a
	// millisecond at least once, which no loop that waits in whole
	// milliseconds (or at a lower rate) could.
	EXPECT_LT(a.shortest_loop, std::chrono::milliseconds(1));
}

TEST(ThreadTest, DestroyingARunningThreadWarnsAndDoesNotTerminate) {
	test::LogCapture capture;
	std::vector<std::string> journal;
	std::mutex mutex;
	JournalModule a("a", journal, mutex);
	{
		common::Thread thread("GAME");
		thread.AddModule(&a);
		thread.Start();
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	bool warned = false;
	for (const auto& line : capture.Lines()) {
		if (line.find("> WARNING: thread GAME was not shutdown properly!") != std::string::npos) {
			warned = true;
		}
	}
	EXPECT_TRUE(warned);
	EXPECT_EQ(journal.back(), "stop a");
}

TEST(ThreadTest, AnErrorInAModuleStopsTheThreadAndReachesTheEngine) {
	test::LogCapture capture;
	std::vector<std::string> journal;
	std::mutex mutex;
	JournalModule a("a", journal, mutex), b("b", journal, mutex);
	b.throw_on_iteration = 3;
	common::Thread thread("BROKEN");
	thread.SetIPS(1000.0f);
	thread.AddModule(&a);
	thread.AddModule(&b);
	thread.Start();
	WaitStopped(thread);
	EXPECT_EQ(journal, (std::vector<std::string>{ "start a", "start b", "stop b", "stop a" }));
	EXPECT_TRUE(capture.Contains("<Thread::(BROKEN)#" + std::to_string(thread.GetObjectId()) + "> ERROR: module failed"));
	EXPECT_TRUE(capture.GetEngine()->IsShuttingDown());
}

}  // namespace
