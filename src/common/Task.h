#pragma once

#include "common/Module.h"

namespace common {

// A module run by the main-thread scheduler rather than by a thread.
class Task : public Module {
	TORVIN_CLASS(Module, "Task")
};

}  // namespace common
