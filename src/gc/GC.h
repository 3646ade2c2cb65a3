#pragma once

#include <unordered_set>

#include "common/Module.h"
#include "common/Mutex.h"

namespace gc {

class Space;

// The collector module: each step collects every registered space once. The
// rules it relies on are written at the top of gc/Space.h.
class GC : public common::Module {
	TORVIN_CLASS(common::Module, "GC")

public:
	void AddSpace(Space* space);
	// Waits for a collection in progress, so the space is never used after.
	void RemoveSpace(Space* space);

	void Iterate() override;

private:
	common::Mutex m_mutex;
	std::unordered_set<Space*> m_spaces;
};

}  // namespace gc
