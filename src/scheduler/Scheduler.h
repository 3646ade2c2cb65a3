#pragma once

#include "common/Module.h"

namespace common {
class Task;
}

namespace scheduler {

// The module that runs tasks: modules added and removed while the program
// runs, rather than fixed on a thread at start-up.
class Scheduler : public common::Module {
	TORVIN_CLASS(common::Module, "Scheduler")

public:
	// The scheduler owns an added task and deletes it when it is removed.
	virtual void AddTask(common::Task* task) = 0;
	virtual void RemoveTask(common::Task* task) = 0;
};

}  // namespace scheduler
