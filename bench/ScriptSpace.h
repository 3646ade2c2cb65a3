#pragma once

#include "gc/Space.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/Types.h"
#include "osk/context/GlobalContext.h"

namespace bench {

// A script engine's space with one global context, kept while a benchmark
// runs: where benchmarks of values and bindings make what they measure.
struct ScriptSpace {
	ScriptSpace() {
		space = osk.GetGCSpace();
		space->Accumulate(nullptr, [&]() {
			global = new osk::context::GlobalContext(&osk, "");
			osk.Persist(global);
		});
	}
	~ScriptSpace() { osk.Unpersist(global); }

	osk::OSK osk;
	gc::Space* space = nullptr;
	osk::context::GlobalContext* global = nullptr;
	osk::si_t si;
	osk::ExecutionPointer ep;
};

}  // namespace bench
