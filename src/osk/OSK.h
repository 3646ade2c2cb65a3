#pragma once

#include <memory>
#include <string>

#include "gc/Object.h"

namespace gc {
class Space;
}

namespace osk {

namespace context {
class GlobalContext;
}

// One script world: the root of its own garbage-collection space, which lives
// on the thread that built the engine.
class OSK : public gc::Object {
	TORVIN_CLASS(gc::Object, "OSK")

public:
	OSK();
	~OSK() override;

	gc::Space* GetGCSpace() const { return m_space.get(); }

	// The global context of an included script file, or null when that file
	// was not included.
	context::GlobalContext* GetIncludeContext(const std::string& path) const;

private:
	std::unique_ptr<gc::Space> m_space;
};

}  // namespace osk
