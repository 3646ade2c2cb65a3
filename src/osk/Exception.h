#pragma once

#include <string>
#include <vector>

#include "osk/ErrorClass.h"
#include "osk/Types.h"
#include "types/Exception.h"

namespace osk {

namespace context {
class Context;
}
class ExecutionPointer;

// A script error: what a script's catch receives. It carries the error class,
// the reason, the failure's position and one trace line per running call,
// innermost first, each "\tat file:line: source text".
class Exception : public types::Exception {
public:
	// The context is where the failure happened (null from the parser); it
	// finds the source lines of the trace. The stack is the same afterwards.
	Exception(
		const std::string& error_class, const std::string& reason, context::Context* context, const si_t& si,
		ExecutionPointer& ep);
	Exception(const Exception& other) = default;
	~Exception() override;

	const std::vector<std::string>& GetBacktrace() const { return m_backtrace; }
	// For the catch that handles the error and drops it: its trace lines
	// without a copy; the error keeps none.
	std::vector<std::string> TakeBacktrace() { return std::move(m_backtrace); }
	// "Unhandled exception (class): reason", then the trace lines.
	std::string ToString() const;
	const char* what() const noexcept override;

	const std::string error_class;
	const std::string reason;
	const si_t si;

protected:
	// An error raised where no position is known: no trace.
	Exception(const std::string& error_class, const std::string& reason);

private:
	void BuildBacktrace(context::Context* context, const ExecutionPointer& ep);
	// The text of ToString, made when first asked for: a script's try
	// catches most errors without it.
	const std::string& Text() const;

	std::vector<std::string> m_backtrace;
	mutable std::string m_text;
	mutable bool m_has_text = false;
};

}  // namespace osk
