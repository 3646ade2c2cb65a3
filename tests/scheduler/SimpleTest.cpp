#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/Task.h"
#include "scheduler/Simple.h"
#include "support/LogCapture.h"

namespace {

// Writes its calls into a journal shared by the test; an action given to it
// runs inside its Iterate, where the scheduler defers changes to its list.
class JournalTask : public common::Task {
public:
	JournalTask(const std::string& tag, std::vector<std::string>& journal)
		: m_tag(tag), m_journal(journal) {}
	~JournalTask() override { m_journal.push_back("delete " + m_tag); }
	std::string GetClassName() const override { return "JournalTask"; }

	void Start() override { m_journal.push_back("start " + m_tag); }
	void Stop() override { m_journal.push_back("stop " + m_tag); }
	void Iterate() override {
		m_journal.push_back("iterate " + m_tag);
		if (on_iterate) {
			auto action = std::move(on_iterate);
			on_iterate = nullptr;
			action();
		}
	}

	std::function<void()> on_iterate;

private:
	std::string m_tag;
	std::vector<std::string>& m_journal;
};

class SimpleTest : public ::testing::Test {
protected:
	JournalTask* NewTask(const std::string& tag) { return new JournalTask(tag, journal); }

	// The scheduler's log lines with its own prefix taken off.
	std::vector<std::string> Lines() const {
		const std::string prefix = "<Scheduler::Simple::#" + std::to_string(scheduler->GetObjectId()) + "> ";
		std::vector<std::string> result;
		for (const auto& line : capture.Lines()) {
			EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
			result.push_back(line.substr(prefix.size()));
		}
		return result;
	}

	static std::string Name(const JournalTask* task) { return task->GetFullName(); }

	test::LogCapture capture;
	std::vector<std::string> journal;
	std::unique_ptr<scheduler::Simple> scheduler = std::make_unique<scheduler::Simple>();
};

TEST_F(SimpleTest, NamesAndTaskFullName) {
	EXPECT_EQ(scheduler->GetNamespace(), "Scheduler::Simple::");
	EXPECT_EQ(scheduler->GetClassName(), "Simple");
	auto* task = NewTask("a");
	EXPECT_EQ(task->GetFullName(), "Task::#" + std::to_string(task->GetObjectId()));
	scheduler->AddTask(task);
}

TEST_F(SimpleTest, TasksAddedBeforeStartAreOnlyRecordedThenStartedInOrder) {
	auto* a = NewTask("a");
	auto* b = NewTask("b");
	scheduler->AddTask(a);
	scheduler->AddTask(b);
	EXPECT_TRUE(journal.empty());
	EXPECT_TRUE(capture.Lines().empty());

	scheduler->Start();
	scheduler->Iterate();
	scheduler->Stop();
	// Stop leaves the tasks in place; a second start runs the same ones again.
	scheduler->Start();
	scheduler->Stop();
	EXPECT_EQ(scheduler->GetTasks(), (std::vector<common::Task*>{ a, b }));
	EXPECT_EQ(journal, (std::vector<std::string>{ "start a", "start b", "iterate a", "iterate b", "stop a", "stop b",
												  "start a", "start b", "stop a", "stop b" }));
	const std::vector<std::string> once = {
		"Starting task [" + Name(a) + "]",
		"Starting task [" + Name(b) + "]",
		"Stopping task [" + Name(a) + "]",
		"Stopping task [" + Name(b) + "]",
	};
	std::vector<std::string> expected = once;
	expected.insert(expected.end(), once.begin(), once.end());
	EXPECT_EQ(Lines(), expected);

	scheduler.reset();
	// Deleted without being stopped again.
	EXPECT_EQ(journal.size(), 12u);
	EXPECT_EQ(journal[10], "delete a");
	EXPECT_EQ(journal[11], "delete b");
}

TEST_F(SimpleTest, AddAndRemoveOutsideAPassActAtOnce) {
	scheduler->Start();
	auto* a = NewTask("a");
	scheduler->AddTask(a);
	EXPECT_EQ(journal, std::vector<std::string>{ "start a" });
	const std::string name = Name(a);
	scheduler->RemoveTask(a);
	EXPECT_EQ(journal, (std::vector<std::string>{ "start a", "stop a", "delete a" }));
	EXPECT_TRUE(scheduler->GetTasks().empty());
	EXPECT_EQ(Lines(), (std::vector<std::string>{ "Starting task [" + name + "]", "Stopping task [" + name + "]" }));
}

TEST_F(SimpleTest, TaskAddedDuringAPassStartsAndRunsInTheNextCall) {
	scheduler->Start();
	auto* a = NewTask("a");
	scheduler->AddTask(a);
	auto* b = NewTask("b");
	a->on_iterate = [&] { scheduler->AddTask(b); };
	capture.Clear();
	journal.clear();

	scheduler->Iterate();
	EXPECT_EQ(journal, std::vector<std::string>{ "iterate a" });
	EXPECT_TRUE(capture.Lines().empty());

	scheduler->Iterate();
	EXPECT_EQ(journal, (std::vector<std::string>{ "iterate a", "start b", "iterate a", "iterate b" }));
	EXPECT_EQ(Lines(), (std::vector<std::string>{ "Adding task " + Name(b), "Starting task [" + Name(b) + "]" }));
}

TEST_F(SimpleTest, TaskRemovedDuringAPassFinishesItThenIsStoppedAndDeleted) {
	scheduler->Start();
	auto* a = NewTask("a");
	auto* b = NewTask("b");
	scheduler->AddTask(a);
	scheduler->AddTask(b);
	const std::string name = Name(a);
	// b removes a, which has already run in this pass, and itself.
	b->on_iterate = [&] {
		scheduler->RemoveTask(a);
		scheduler->RemoveTask(b);
	};
	const std::string name_b = Name(b);
	capture.Clear();
	journal.clear();

	scheduler->Iterate();
	EXPECT_EQ(journal, (std::vector<std::string>{ "iterate a", "iterate b", "stop a", "delete a", "stop b", "delete b" }));
	EXPECT_EQ(Lines(), (std::vector<std::string>{ "Removing task " + name, "Stopping task [" + name + "]",
												  "Removing task " + name_b, "Stopping task [" + name_b + "]" }));
	EXPECT_TRUE(scheduler->GetTasks().empty());
}

TEST_F(SimpleTest, RemovingTwiceInAPassDeletesOnce) {
	scheduler->Start();
	auto* a = NewTask("a");
	auto* b = NewTask("b");
	scheduler->AddTask(a);
	scheduler->AddTask(b);
	const std::string name_b = Name(b);
	a->on_iterate = [&] {
		scheduler->RemoveTask(b);
		scheduler->RemoveTask(b);
	};
	capture.Clear();
	journal.clear();

	scheduler->Iterate();
	EXPECT_EQ(journal, (std::vector<std::string>{ "iterate a", "iterate b", "stop b", "delete b" }));
	EXPECT_EQ(Lines(), (std::vector<std::string>{ "Removing task " + name_b, "Stopping task [" + name_b + "]" }));
	EXPECT_EQ(scheduler->GetTasks(), std::vector<common::Task*>{ a });
}

TEST_F(SimpleTest, AddedAndRemovedInOnePassIsDeletedOnceAndNeverStarted) {
	scheduler->Start();
	auto* a = NewTask("a");
	scheduler->AddTask(a);
	auto* b = NewTask("b");
	const std::string name_b = Name(b);
	a->on_iterate = [&] {
		scheduler->AddTask(b);
		scheduler->RemoveTask(b);
	};
	capture.Clear();
	journal.clear();

	scheduler->Iterate();
	scheduler->Iterate();
	EXPECT_EQ(journal, (std::vector<std::string>{ "iterate a", "delete b", "iterate a" }));
	EXPECT_EQ(Lines(), std::vector<std::string>{ "Removing task " + name_b });
	EXPECT_EQ(scheduler->GetTasks(), std::vector<common::Task*>{ a });
}

TEST_F(SimpleTest, UnknownOrDuplicateTasksAreIgnoredWithAWarning) {
	scheduler->Start();
	auto* a = NewTask("a");
	scheduler->AddTask(a);
	JournalTask stranger("stranger", journal);
	capture.Clear();
	journal.clear();

	// Outside a pass, inside a pass, and a task added twice.
	scheduler->RemoveTask(&stranger);
	a->on_iterate = [&] { scheduler->RemoveTask(&stranger); };
	scheduler->Iterate();
	scheduler->AddTask(a);
	EXPECT_EQ(journal, std::vector<std::string>{ "iterate a" });
	EXPECT_EQ(Lines(), (std::vector<std::string>{ "WARNING: removal of unknown task ignored",
												  "WARNING: removal of unknown task ignored",
												  "WARNING: task [" + Name(a) + "] added twice, ignored" }));
	EXPECT_EQ(scheduler->GetTasks(), std::vector<common::Task*>{ a });
}

TEST_F(SimpleTest, DestructorDeletesQueuedTasksToo) {
	scheduler->Start();
	auto* a = NewTask("a");
	scheduler->AddTask(a);
	a->on_iterate = [&] { scheduler->AddTask(NewTask("late")); };
	scheduler->Iterate();
	scheduler->Stop();
	journal.clear();
	scheduler.reset();
	EXPECT_EQ(journal, (std::vector<std::string>{ "delete a", "delete late" }));
}

// A task whose Start or Stop adds or removes tasks must not change the list
// while the scheduler walks it; such changes wait for the next pass, as they
// do inside a pass.
TEST_F(SimpleTest, TasksChangedFromStartOrStopWaitForTheNextPass) {
	auto* a = NewTask("a");
	auto* b = NewTask("b");
	// Enough new tasks that the list would have to grow while it is walked.
	std::vector<JournalTask*> added;
	for (int i = 0; i < 16; i++) {
		added.push_back(NewTask("n" + std::to_string(i)));
	}
	class StartingTask : public JournalTask {
	public:
		using JournalTask::JournalTask;
		void Start() override {
			JournalTask::Start();
			if (on_start) {
				auto action = std::move(on_start);
				on_start = nullptr;
				action();
			}
		}
		std::function<void()> on_start;
	};
	// First, so that the walk would go on over the grown list.
	auto* starter = new StartingTask("starter", journal);
	scheduler->AddTask(starter);
	scheduler->AddTask(a);
	scheduler->AddTask(b);
	starter->on_start = [&] {
		for (auto* task : added) {
			scheduler->AddTask(task);
		}
		scheduler->RemoveTask(a);
	};

	scheduler->Start();
	// Every task of the list was started once, none of the new ones yet, and
	// a is still there.
	EXPECT_EQ(journal, (std::vector<std::string>{ "start starter", "start a", "start b" }));
	EXPECT_EQ(scheduler->GetTasks(), (std::vector<common::Task*>{ starter, a, b }));

	journal.clear();
	scheduler->Iterate();
	std::vector<std::string> expected;
	for (int i = 0; i < 16; i++) {
		expected.push_back("start n" + std::to_string(i));
	}
	// a is stopped and deleted after the pass, so it still runs in it.
	for (const char* tag : { "starter", "a", "b" }) {
		expected.push_back(std::string("iterate ") + tag);
	}
	for (int i = 0; i < 16; i++) {
		expected.push_back("iterate n" + std::to_string(i));
	}
	expected.push_back("stop a");
	expected.push_back("delete a");
	EXPECT_EQ(journal, expected);
	EXPECT_EQ(scheduler->GetTasks().size(), 18u);

	// The same from Stop: b removes itself and adds a task.
	b->on_iterate = nullptr;
	class StoppingTask : public JournalTask {
	public:
		using JournalTask::JournalTask;
		void Stop() override {
			JournalTask::Stop();
			if (on_stop) {
				auto action = std::move(on_stop);
				on_stop = nullptr;
				action();
			}
		}
		std::function<void()> on_stop;
	};
	auto* stopper = new StoppingTask("stopper", journal);
	scheduler->AddTask(stopper);
	auto* late = NewTask("late");
	stopper->on_stop = [&] {
		scheduler->RemoveTask(stopper);
		scheduler->AddTask(late);
	};
	journal.clear();
	scheduler->Stop();
	EXPECT_EQ(journal.back(), "stop stopper");
	EXPECT_EQ(scheduler->GetTasks().back(), stopper);
	// Destroying the scheduler deletes the listed and the waiting tasks once.
	journal.clear();
	scheduler.reset();
	EXPECT_EQ(std::count(journal.begin(), journal.end(), "delete stopper"), 1);
	EXPECT_EQ(std::count(journal.begin(), journal.end(), "delete late"), 1);
	EXPECT_EQ(journal.size(), 20u);
}

}  // namespace
