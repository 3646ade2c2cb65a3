#include "osk/ExecutionPointer.h"

namespace osk {

ExecutionPointer::ExecutionPointer(const ExecutionPointer& other) {
	*this = other;
}

ExecutionPointer& ExecutionPointer::operator=(const ExecutionPointer& other) {
	if (this == &other) {
		return *this;
	}
	auto copies = std::make_shared<std::vector<si_t>>();
	copies->reserve(other.m_stack.size());
	for (const auto* si : other.m_stack) {
		copies->push_back(*si);
	}
	m_stack.clear();
	m_stack.reserve(copies->size());
	for (const auto& si : *copies) {
		m_stack.push_back(&si);
	}
	m_copies = std::move(copies);
	return *this;
}

}  // namespace osk
