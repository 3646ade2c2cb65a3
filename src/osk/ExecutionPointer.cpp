/*
 * Copies a call stack so that the copy no longer depends on the running calls: the first copy
 * writes the positions into one shared block, and later copies reuse that block until a push or
 * pop drops it.
 */
#include "osk/ExecutionPointer.h"

namespace osk {

ExecutionPointer::ExecutionPointer(const ExecutionPointer& other) {
	*this = other;
}

ExecutionPointer& ExecutionPointer::operator=(const ExecutionPointer& other) {
	if (this == &other) {
		return *this;
	}
	// A copy of two positions with one call pushed has three pointers against two copies, so it
	// fails this test and gets a new snapshot.
	if (other.m_copies && other.m_stack.size() == other.m_copies->size()) {
		// A copy that runs nothing holds its own positions alone: share them.
		m_stack = other.m_stack;
		m_copies = other.m_copies;
		m_snapshot.reset();
		return *this;
	}
	if (!other.m_snapshot) {
		auto copies = std::make_shared<std::vector<si_t>>();
		copies->reserve(other.m_stack.size());
		for (const auto* si : other.m_stack) {
			copies->push_back(*si);
		}
		other.m_snapshot = std::move(copies);
	}
	m_stack.clear();
	m_stack.reserve(other.m_snapshot->size());
	for (const auto& si : *other.m_snapshot) {
		m_stack.push_back(&si);
	}
	m_copies = other.m_snapshot;
	m_snapshot.reset();
	return *this;
}

}  // namespace osk
