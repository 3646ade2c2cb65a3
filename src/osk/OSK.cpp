#include "osk/OSK.h"

#include <thread>

#include "gc/Space.h"

namespace osk {

OSK::OSK()
	: gc::Object(nullptr) {
	m_space = std::make_unique<gc::Space>(this);
	m_space->SetOwnerThread(std::this_thread::get_id());
}

OSK::~OSK() {
	m_space.reset();
}

context::GlobalContext* OSK::GetIncludeContext(const std::string&) const {
	// No script file is included yet: includes come with the engine's loader.
	return nullptr;
}

}  // namespace osk
