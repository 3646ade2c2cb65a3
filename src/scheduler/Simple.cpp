#include "scheduler/Simple.h"

#include <algorithm>

#include "common/Task.h"

namespace scheduler {

namespace {

bool Contains(const std::vector<common::Task*>& list, const common::Task* task) {
	return std::find(list.begin(), list.end(), task) != list.end();
}

}  // namespace

Simple::~Simple() {
	// The thread has stopped the scheduler by now; tasks still waiting to be
	// added were never started but belong to the scheduler as well.
	for (auto* task : m_tasks) {
		delete task;
	}
	for (auto* task : m_add_queue) {
		delete task;
	}
}

void Simple::Start() {
	m_started = true;
	// A task's Start that adds or removes tasks must not change the list
	// while it is walked: such changes wait for the next pass.
	m_iterating = true;
	for (auto* task : m_tasks) {
		Log("Starting task [" + task->GetFullName() + "]");
		task->Start();
	}
	m_iterating = false;
}

void Simple::Stop() {
	// As in Start. What a Stop removes is deleted by the next pass or by the
	// destructor, as it is still listed.
	m_iterating = true;
	for (auto* task : m_tasks) {
		Log("Stopping task [" + task->GetFullName() + "]");
		task->Stop();
	}
	m_iterating = false;
	m_started = false;
}

void Simple::Iterate() {
	if (!m_add_queue.empty()) {
		// AddTask below appends to the list, never to this queue.
		std::vector<common::Task*> queue;
		queue.swap(m_add_queue);
		for (auto* task : queue) {
			Log("Adding task " + task->GetFullName());
			AddTask(task);
		}
	}

	m_iterating = true;
	for (auto* task : m_tasks) {
		task->Iterate();
	}
	m_iterating = false;

	if (!m_remove_queue.empty()) {
		std::vector<common::Task*> queue;
		queue.swap(m_remove_queue);
		for (auto* task : queue) {
			if (IsKnown(task)) {
				Log("Removing task " + task->GetFullName());
			}
			RemoveTask(task);
		}
	}
}

void Simple::AddTask(common::Task* task) {
	if (IsKnown(task)) {
		// A second entry would be iterated twice and deleted twice.
		Log("WARNING: task [" + task->GetFullName() + "] added twice, ignored");
		return;
	}
	if (m_iterating) {
		m_add_queue.push_back(task);
		return;
	}
	m_tasks.push_back(task);
	if (m_started) {
		Log("Starting task [" + task->GetFullName() + "]");
		task->Start();
	}
}

void Simple::RemoveTask(common::Task* task) {
	if (m_iterating) {
		// A task removed twice in one pass is still deleted only once.
		if (!Contains(m_remove_queue, task)) {
			m_remove_queue.push_back(task);
		}
		return;
	}
	if (Contains(m_tasks, task)) {
		if (m_started) {
			Log("Stopping task [" + task->GetFullName() + "]");
			task->Stop();
		}
		// Found again: Stop may have added tasks.
		m_tasks.erase(std::find(m_tasks.begin(), m_tasks.end(), task));
		// A removal queued by an earlier Stop must not outlive the task.
		std::erase(m_remove_queue, task);
		delete task;
	}
	else if (Contains(m_add_queue, task)) {
		// Added and removed within one pass: it never started.
		std::erase(m_add_queue, task);
		delete task;
	}
	else {
		// Not ours, or already deleted: it must not be touched.
		Log("WARNING: removal of unknown task ignored");
	}
}

bool Simple::IsKnown(const common::Task* task) const {
	return Contains(m_tasks, task) || Contains(m_add_queue, task);
}

}  // namespace scheduler
