#pragma once

#include "common/Class.h"

namespace common {

// A unit of work that a thread drives: started once, iterated at the thread's
// rate, stopped once.
class Module : public Class {
public:
	virtual void Start() {}
	virtual void Stop() {}
	virtual void Iterate() {}
};

}  // namespace common
