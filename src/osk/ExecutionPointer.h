#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "osk/Types.h"

namespace osk {

// The call stack of one script run, innermost call last. A running stack only
// points at the positions it was given (they outlive the calls that pushed
// them), so a call costs no copy; a copy of the stack owns copies of them.
class ExecutionPointer {
public:
	ExecutionPointer() = default;
	ExecutionPointer(const ExecutionPointer& other);
	ExecutionPointer& operator=(const ExecutionPointer& other);
	ExecutionPointer(ExecutionPointer&&) noexcept = default;
	ExecutionPointer& operator=(ExecutionPointer&&) noexcept = default;

	// Runs f with si pushed. The position comes off again however f ends, so
	// the stack always holds exactly the calls that are running.
	template <typename F>
	void WithSI(const si_t& si, F&& f) {
		m_stack.push_back(&si);
		m_snapshot.reset();
		struct Pop {
			ExecutionPointer& ep;
			~Pop() {
				ep.m_stack.pop_back();
				ep.m_snapshot.reset();
			}
		} pop{ *this };
		f();
	}

	size_t GetSize() const { return m_stack.size(); }
	bool IsEmpty() const { return m_stack.empty(); }
	// 0 is the outermost call.
	const si_t& GetSI(size_t index) const { return *m_stack[index]; }

private:
	std::vector<const si_t*> m_stack;
	std::shared_ptr<const std::vector<si_t>> m_copies;
	// The copies of the stack as it is now, made by the first copy of it and
	// shared by the later ones (every script object keeps one) until it
	// changes.
	mutable std::shared_ptr<const std::vector<si_t>> m_snapshot;
};

}  // namespace osk
