#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/Task.h"
#include "common/Thread.h"
#include "config/Config.h"
#include "engine/Engine.h"
#include "error_handler/ErrorHandler.h"
#include "error_handler/Win32.h"
#include "game/backend/Game.h"
#include "network/simpletcp/SimpleTCP.h"
#include "scheduler/Simple.h"
#include "support/ChildOutput.h"
#include "support/NullGraphics.h"
#include "support/TempDir.h"

namespace {

// What the modules of one engine did, in order, and on which threads.
struct Journal {
	void Note(const std::string& entry) {
		std::lock_guard guard(mutex);
		entries.push_back(entry);
		threads.insert(std::this_thread::get_id());
	}
	std::vector<std::string> Entries() {
		std::lock_guard guard(mutex);
		return entries;
	}
	std::mutex mutex;
	std::vector<std::string> entries;
	std::set<std::thread::id> threads;
};

class RecordingErrorHandler : public error_handler::ErrorHandler {
public:
	explicit RecordingErrorHandler(Journal& journal)
		: m_journal(journal) {}
	std::string GetClassName() const override { return "RecordingErrorHandler"; }
	void Start() override { m_journal.Note("start error handler"); }
	void Stop() override { m_journal.Note("stop error handler"); }
	// Returns, unlike the handlers of the program, so the test sees Run's result.
	void HandleError(const std::runtime_error& error) override { errors.push_back(error.what()); }
	std::vector<std::string> errors;

private:
	Journal& m_journal;
};

class JournalGraphics : public test::NullGraphics {
public:
	explicit JournalGraphics(Journal& journal)
		: m_journal(journal) {}
	void Start() override { m_journal.Note("start graphics"); }
	void Stop() override { m_journal.Note("stop graphics"); }
	void Iterate() override {
		const auto now = std::chrono::steady_clock::now();
		if (iterations.load() > 0) {
			shortest_loop = std::min(shortest_loop, now - m_last_iteration);
		}
		m_last_iteration = now;
		iterations++;
		if (iterations == throw_at) {
			throw std::runtime_error("graphics failed");
		}
	}
	std::atomic<int> iterations{ 0 };
	int throw_at = 0;
	// From one iteration to the next; read once the engine has stopped.
	std::chrono::steady_clock::duration shortest_loop = std::chrono::steady_clock::duration::max();

private:
	Journal& m_journal;
	std::chrono::steady_clock::time_point m_last_iteration;
};

// Asks the engine to shut down from inside its Iterate, after a few passes
// and once every thread of the engine runs its loop (on a busy machine a
// thread may start well after MAIN has run those passes).
class ShutdownTask : public common::Task {
public:
	ShutdownTask(Journal& journal, int after)
		: m_journal(journal), m_after(after) {}
	void Start() override { m_journal.Note("start task"); }
	void Stop() override { m_journal.Note("stop task"); }
	void Iterate() override {
		if (m_asked || ++m_iterations < m_after) {
			return;
		}
		for (const auto& thread : g_engine->GetThreads()) {
			if (thread->GetState() != common::Thread::TS_RUNNING) {
				return;
			}
		}
		m_asked = true;
		m_journal.Note("shutdown");
		g_engine->ShutDown();
	}

private:
	Journal& m_journal;
	const int m_after;
	int m_iterations = 0;
	bool m_asked = false;
};

class EngineTest : public ::testing::Test {
protected:
	// Sets a configuration up from the given options, with its prefix in a
	// scratch directory.
	void Configure(std::vector<std::string> args, config::Config& target) {
		args.insert(args.begin(), { "torvin", "--prefix", m_prefix.Path() });
		std::vector<const char*> argv;
		for (const auto& arg : args) {
			argv.push_back(arg.c_str());
		}
		target.Parse(static_cast<int>(argv.size()), argv.data());
	}
	void Configure(const std::vector<std::string>& args) { Configure(args, config); }

	std::unique_ptr<Engine> MakeEngine() {
		auto engine = std::make_unique<Engine>(
			&config, &error_handler, nullptr, nullptr, nullptr, nullptr, nullptr, &scheduler, nullptr, &graphics,
			nullptr, nullptr, nullptr);
		engine->AddLogListener(this, [this](const std::string& line) {
			std::lock_guard guard(m_lines_mutex);
			m_lines.push_back(line);
		});
		return engine;
	}

	std::vector<std::string> Lines() {
		std::lock_guard guard(m_lines_mutex);
		return m_lines;
	}

	static std::vector<std::string> ThreadNames(const Engine& engine) {
		std::vector<std::string> names;
		for (const auto& thread : engine.GetThreads()) {
			names.push_back(thread->GetThreadName());
		}
		return names;
	}

	size_t IndexOf(const std::vector<std::string>& lines, const std::string& line) {
		const auto it = std::find(lines.begin(), lines.end(), line);
		EXPECT_NE(it, lines.end()) << line;
		return it - lines.begin();
	}

	test::TempDir m_prefix;
	Journal journal;
	config::Config config{ "torvin" };
	RecordingErrorHandler error_handler{ journal };
	JournalGraphics graphics{ journal };
	scheduler::Simple scheduler;
	std::mutex m_lines_mutex;
	std::vector<std::string> m_lines;
};

const std::vector<std::string> START_AND_STOP = {
	"start error handler", "start graphics", "start task", "shutdown", "stop task", "stop graphics",
	"stop error handler",
};

TEST_F(EngineTest, ThreadsRunUntilAModuleShutsDownThenStopInReverse) {
	Configure({ "--maxips", "200" });
	scheduler.AddTask(new ShutdownTask(journal, 5));
	auto engine = MakeEngine();
	EXPECT_EQ(ThreadNames(*engine), (std::vector<std::string>{ "MAIN", "NETWORK", "GC" }));
	EXPECT_EQ(engine->GetConfig(), &config);
	EXPECT_EQ(engine->GetScheduler(), &scheduler);
	EXPECT_EQ(engine->GetGraphics(), &graphics);
	EXPECT_EQ(engine->GetGame(), nullptr);
	EXPECT_NE(engine->GetGC(), nullptr);

	EXPECT_EQ(engine->Run(), 0);
	EXPECT_EQ(journal.Entries(), START_AND_STOP);
	EXPECT_EQ(journal.threads.size(), 1u);
	EXPECT_EQ(journal.threads.count(std::this_thread::get_id()), 0u);
	EXPECT_TRUE(error_handler.errors.empty());

	// Every thread ran, and was told to stop in list order after the line
	// without prefix.
	const auto lines = Lines();
	const size_t shutting_down = IndexOf(lines, "Shutting down");
	size_t previous = shutting_down;
	for (const auto& thread : engine->GetThreads()) {
		const std::string prefix = "<Thread::(" + thread->GetThreadName() + ")#" +
								   std::to_string(thread->GetObjectId()) + "> ";
		EXPECT_LT(IndexOf(lines, prefix + "Starting thread"), shutting_down);
		const size_t sent = IndexOf(lines, prefix + "Sent STOP command");
		EXPECT_GT(sent, previous);
		previous = sent;
		IndexOf(lines, prefix + "Thread stopped");
		EXPECT_FALSE(thread->IsRunning());
	}
	engine.reset();
	EXPECT_EQ(g_engine, nullptr);
}

TEST_F(EngineTest, SingleThreadRunsEveryModuleOnMain) {
	Configure({ "--single-thread" });
	scheduler.AddTask(new ShutdownTask(journal, 3));
	auto engine = MakeEngine();
	EXPECT_EQ(ThreadNames(*engine), std::vector<std::string>{ "MAIN" });
	EXPECT_EQ(engine->Run(), 0);
	EXPECT_EQ(journal.Entries(), START_AND_STOP);
	EXPECT_EQ(journal.threads.size(), 1u);
}

// MAIN keeps its own rate with --single-thread, not the rate of the last
// group placed on it (one a second for the garbage collector). The runs last
// a given number of loops, however long they take; load on the machine
// lengthens some loops but shortens none, so the shortest shows the rate.
TEST_F(EngineTest, SingleThreadKeepsTheMainRate) {
	using std::chrono::milliseconds;
	struct Case {
		std::vector<std::string> args;
		int loops;
		// Shorter than any loop of a lower rate that sleeps (for 200 a second,
		// twice its share).
		std::chrono::steady_clock::duration shortest_below;
	};
	for (const auto& c : { Case{ { "--single-thread", "--maxips", "200" }, 100, milliseconds(10) },
						   Case{ { "--single-thread", "--benchmark" }, 1000, milliseconds(1) } }) {
		SCOPED_TRACE(c.args.back());
		Journal local_journal;
		config::Config local_config("torvin");
		Configure(c.args, local_config);
		JournalGraphics local_graphics(local_journal);
		Engine engine(&local_config, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
					  &local_graphics, nullptr, nullptr, nullptr);
		std::thread stopper([&] {
			const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
			while (local_graphics.iterations.load() < c.loops && std::chrono::steady_clock::now() < deadline) {
				std::this_thread::sleep_for(milliseconds(5));
			}
			engine.ShutDown();
		});
		EXPECT_EQ(engine.Run(), 0);
		stopper.join();
		ASSERT_GE(local_graphics.iterations.load(), c.loops);
		EXPECT_LT(local_graphics.shortest_loop, c.shortest_below);
	}
}

TEST_F(EngineTest, ShutdownBeforeRunStillStartsAndStopsEverything) {
	Configure({});
	auto engine = MakeEngine();
	engine->ShutDown();
	EXPECT_EQ(engine->Run(), 0);
	const auto entries = journal.Entries();
	EXPECT_EQ(entries, (std::vector<std::string>{ "start error handler", "start graphics", "stop graphics",
												  "stop error handler" }));
	IndexOf(Lines(), "Shutting down");
}

TEST_F(EngineTest, AnErrorInAThreadsModuleReachesTheErrorHandler) {
	Configure({ "--maxips", "100" });
	graphics.throw_at = 3;
	auto engine = MakeEngine();
	EXPECT_EQ(engine->Run(), 1);
	EXPECT_EQ(error_handler.errors, std::vector<std::string>{ "graphics failed" });
	// The failing thread stopped its modules; the others were stopped too.
	EXPECT_EQ(journal.Entries(), (std::vector<std::string>{ "start error handler", "start graphics", "stop graphics",
															"stop error handler" }));
	for (const auto& thread : engine->GetThreads()) {
		EXPECT_FALSE(thread->IsRunning());
	}
}

// The handler of the program ends the process with the text and exit code 1.
TEST_F(EngineTest, ModuleErrorEndsTheProgramThroughTheWin32Handler) {
	Configure({});
	graphics.throw_at = 2;
	test::ChildOutput out;
	EXPECT_EXIT(
		{
			out.Redirect();
			// No box may wait for a click, whatever the environment of the
			// test; and should the child hang, it ends with a signal (a clear
			// failure) long before the suite's own timeout.
			setenv("TORVIN_NO_MESSAGE_BOX", "1", 1);
			alarm(120);
			error_handler::Win32 handler;
			Engine engine(&config, &handler, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &graphics,
						  nullptr, nullptr, nullptr);
			engine.Run();
			std::exit(7);
		},
		::testing::ExitedWithCode(1), "");
	EXPECT_EQ(out.Read(), "graphics failed\n");
}

TEST_F(EngineTest, DestructorWarnsOfARunningThreadAndWaitsForIt) {
	Configure({});
	auto engine = MakeEngine();
	common::Thread* main = engine->GetThreads().front().get();
	main->Start();
	// Until the thread's last start-up line is in, which could otherwise come
	// after the engine's warning.
	const std::string entered = "<Thread::(MAIN)#" + std::to_string(main->GetObjectId()) +
								"> Thread started, entering main loop";
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
	for (;;) {
		const auto lines = Lines();
		if (std::find(lines.begin(), lines.end(), entered) != lines.end()) {
			break;
		}
		ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "MAIN did not start";
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	{
		std::lock_guard guard(m_lines_mutex);
		m_lines.clear();
	}
	engine.reset();
	EXPECT_EQ(g_engine, nullptr);
	// The engine's own line comes last: module lines are dropped once its
	// destruction has begun.
	const auto lines = Lines();
	ASSERT_FALSE(lines.empty());
	EXPECT_EQ(lines.back(), "WARNING: thread MAIN still running!");
	EXPECT_EQ(journal.Entries().back(), "stop error handler");
}

// Notes the thread that iterates it.
template <typename MODULE>
class ThreadNote : public MODULE {
public:
	using MODULE::MODULE;
	void Iterate() override {
		MODULE::Iterate();
		std::lock_guard guard(mutex);
		thread = std::this_thread::get_id();
		iterations++;
	}
	std::thread::id Thread() {
		std::lock_guard guard(mutex);
		return thread;
	}
	std::mutex mutex;
	std::thread::id thread;
	int iterations = 0;
};

// The network module has a thread of its own, or shares MAIN with
// --single-thread; starting it opens no connection.
TEST_F(EngineTest, NetworkModuleRunsOnTheNetworkThread) {
	for (const bool single_thread : { false, true }) {
		SCOPED_TRACE(single_thread);
		config::Config local_config("torvin");
		Configure(single_thread ? std::vector<std::string>{ "--single-thread" } : std::vector<std::string>{},
				  local_config);
		Journal local_journal;
		ThreadNote<JournalGraphics> local_graphics(local_journal);
		ThreadNote<network::simpletcp::SimpleTCP> network;
		Engine engine(&local_config, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
					  &local_graphics, nullptr, &network, nullptr);
		EXPECT_EQ(engine.GetNetwork(), &network);
		std::thread stopper([&] {
			std::this_thread::sleep_for(std::chrono::milliseconds(300));
			engine.ShutDown();
		});
		EXPECT_EQ(engine.Run(), 0);
		stopper.join();
		EXPECT_GT(network.iterations, 0);
		EXPECT_NE(network.Thread(), std::this_thread::get_id());
		EXPECT_EQ(network.Thread() == local_graphics.Thread(), single_thread);
		EXPECT_EQ(network.GetMode(), network::CM_NONE);
	}
}

// A game module gets the GAME thread (MAIN with --single-thread), answers
// requests there while the engine runs, and is started after and stopped
// before nothing else on its thread; a module shuts the engine down.
TEST_F(EngineTest, GameModuleRunsOnTheGameThreadBesideTheOthers) {
	for (const bool single_thread : { false, true }) {
		SCOPED_TRACE(single_thread);
		config::Config local_config("torvin");
		Configure(single_thread ? std::vector<std::string>{ "--single-thread", "--maxips", "300" }
								: std::vector<std::string>{ "--maxips", "300" },
				  local_config);
		Journal local_journal;
		ThreadNote<JournalGraphics> local_graphics(local_journal);
		ThreadNote<network::simpletcp::SimpleTCP> network;
		ThreadNote<game::backend::Game> game;
		scheduler::Simple local_scheduler;
		Engine engine(&local_config, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &local_scheduler,
					  nullptr, &local_graphics, nullptr, &network, &game);
		std::vector<std::string> lines;
		std::mutex lines_mutex;
		engine.AddLogListener(&lines, [&](const std::string& line) {
			std::lock_guard guard(lines_mutex);
			lines.push_back(line);
		});
		EXPECT_EQ(engine.GetGame(), &game);
		const std::vector<std::string> threads = single_thread ? std::vector<std::string>{ "MAIN" }
															   : std::vector<std::string>{ "MAIN", "NETWORK", "GC", "GAME" };
		EXPECT_EQ(ThreadNames(engine), threads);

		// The test plays the main thread's part of the request protocol; the
		// answer comes from the game module's own loop.
		std::atomic<int> answer{ -1 };
		// Shuts the engine down from inside a module's iteration once the
		// answer is in.
		struct ShutdownOnAnswer : common::Task {
			explicit ShutdownOnAnswer(std::atomic<int>& answer)
				: m_answer(answer) {}
			void Iterate() override {
				if (m_answer.load() != -1) {
					g_engine->ShutDown();
				}
			}
			std::atomic<int>& m_answer;
		};
		local_scheduler.AddTask(new ShutdownOnAnswer(answer));
		std::thread client([&] {
			const auto id = game.MT_Ping();
			const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
			while (std::chrono::steady_clock::now() < deadline) {
				auto response = game.MT_GetResponse(id);
				if (response.result != game::backend::R_NONE) {
					answer.store(response.result);
					game.DestroyResponse(response);
					break;
				}
				std::this_thread::sleep_for(std::chrono::milliseconds(5));
			}
			// No answer in time still ends the run, as a failure below.
			int none = -1;
			answer.compare_exchange_strong(none, 0);
		});
		EXPECT_EQ(engine.Run(), 0);
		client.join();
		engine.RemoveLogListener(&lines);

		EXPECT_EQ(answer.load(), game::backend::R_SUCCESS);
		EXPECT_GT(game.iterations, 0);
		EXPECT_EQ(game.Thread() == local_graphics.Thread(), single_thread);
		EXPECT_EQ(game.Thread() == network.Thread(), single_thread);
		// The generator stays with the module: scripts may keep its members.
		EXPECT_NE(game.GetRandom(), nullptr);

		const std::string game_prefix = "<Game::#" + std::to_string(game.GetObjectId()) + "> ";
		const size_t started = IndexOf(lines, game_prefix + "Starting thread");
		const size_t stopped = IndexOf(lines, game_prefix + "Stopping thread");
		const size_t shutting_down = IndexOf(lines, "Shutting down");
		EXPECT_LT(started, shutting_down);
		EXPECT_GT(stopped, shutting_down);
		// Every thread was told to stop in list order and stopped.
		size_t previous = shutting_down;
		for (const auto& thread : engine.GetThreads()) {
			const std::string prefix = "<Thread::(" + thread->GetThreadName() + ")#" +
									   std::to_string(thread->GetObjectId()) + "> ";
			const size_t sent = IndexOf(lines, prefix + "Sent STOP command");
			EXPECT_GT(sent, previous);
			previous = sent;
			EXPECT_LT(IndexOf(lines, prefix + "Thread stopped"), lines.size());
			EXPECT_FALSE(thread->IsRunning());
		}
		EXPECT_EQ(local_journal.Entries().back(), "stop graphics");
	}
}

TEST(EngineWithoutConfigTest, BuildsNoThreads) {
	Engine engine(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
				  nullptr, nullptr);
	EXPECT_TRUE(engine.GetThreads().empty());
	engine.ShutDown();
	EXPECT_EQ(engine.Run(), 0);
}

}  // namespace
