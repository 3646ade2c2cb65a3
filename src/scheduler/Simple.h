#pragma once

#include <vector>

#include "scheduler/Scheduler.h"

namespace scheduler {

// Runs its tasks in the order they were added. Adding or removing a task from
// inside a task's Start, Iterate or Stop takes effect around the next pass, so
// the list never changes while it is being walked.
class Simple : public Scheduler {
	TORVIN_CLASS(Scheduler, "Simple")

public:
	Simple() = default;
	Simple(const Simple&) = delete;
	Simple& operator=(const Simple&) = delete;
	~Simple() override;

	void Start() override;
	void Stop() override;
	void Iterate() override;

	void AddTask(common::Task* task) override;
	void RemoveTask(common::Task* task) override;

	const std::vector<common::Task*>& GetTasks() const { return m_tasks; }

private:
	// In the list or waiting to be added.
	bool IsKnown(const common::Task* task) const;

	std::vector<common::Task*> m_tasks;
	std::vector<common::Task*> m_add_queue;
	std::vector<common::Task*> m_remove_queue;
	bool m_started = false;
	bool m_iterating = false;
};

}  // namespace scheduler
