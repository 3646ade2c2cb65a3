/*
 * Records a script failure with one trace line per stack entry and renders the full report later.
 * The constructor builds the trace at once, since the error keeps no reference to the execution
 * stack. The report is put together from the stored lines on first use and then kept.
 */
#include "osk/Exception.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/context/Context.h"
#include "osk/context/GlobalContext.h"
#include "util/String.h"

namespace osk {

Exception::Exception(
	const std::string& error_class, const std::string& reason, context::Context* context, const si_t& si,
	ExecutionPointer& ep)
	: types::Exception("[" + error_class + "] " + reason), error_class(error_class), reason(reason), si(si) {
	ep.WithSI(this->si, [&]() { BuildBacktrace(context, ep); });
}

Exception::Exception(const std::string& error_class, const std::string& reason)
	: types::Exception("[" + error_class + "] " + reason), error_class(error_class), reason(reason) {}

Exception::~Exception() = default;

void Exception::BuildBacktrace(context::Context* context, const ExecutionPointer& ep) {
	const si_t& reference = context ? context->GetSI() : si;
	m_backtrace.reserve(ep.GetSize());
	// Testing before the decrement keeps the unsigned index from wrapping: 3 entries give 2, 1, 0,
	// and an empty stack gives no lines.
	for (size_t i = ep.GetSize(); i-- > 0;) {
		const si_t& entry = ep.GetSI(i);
		const std::string* text = nullptr;
		if (entry.file == reference.file) {
			if (context) {
				text = &context->GetSourceLine(entry.from.line);
			}
		}
		else if (!entry.file.empty() && context && context->GetOSK()) {
			const auto* include = context->GetOSK()->GetIncludeContext(entry.file);
			if (include) {
				text = &include->GetSourceLine(entry.from.line);
			}
		}
		// One text of its final size, its pieces copied in: a caught
		// error's trace is made each time.
		char number[24];
		// to_chars writes no terminator, so the length comes from the end pointer.
		const auto digits = std::to_chars(number, number + sizeof(number), entry.from.line);
		const size_t number_size = static_cast<size_t>(digits.ptr - number);
		size_t begin = 0;
		size_t end = text ? text->size() : 0;
		if (text) {
			util::String::TrimBounds(*text, begin, end);
		}
		static constexpr std::string_view AT = "\tat ";
		static constexpr std::string_view COLON = ":";
		static constexpr std::string_view SEPARATOR = ": ";
		const std::string_view pieces[] = { AT, entry.file, COLON, std::string_view(number, number_size), SEPARATOR,
			text ? std::string_view(*text).substr(begin, end - begin) : std::string_view() };
		size_t size = 0;
		for (const auto& piece : pieces) {
			size += piece.size();
		}
		std::string& line = m_backtrace.emplace_back(size, '\0');
		char* out = line.data();
		for (const auto& piece : pieces) {
			// An empty view may hold a null pointer, which memcpy must not get even for zero
			// bytes.
			if (!piece.empty()) {
				std::memcpy(out, piece.data(), piece.size());
				out += piece.size();
			}
		}
	}
}

const std::string& Exception::Text() const {
	// The kept text also backs the pointer that what returns. Taking the backtrace before the
	// first call leaves the text without trace lines; taking it later changes nothing here.
	if (!m_has_text) {
		m_text = "Unhandled exception (" + error_class + "): " + reason + "\n";
		for (size_t i = 0; i < m_backtrace.size(); i++) {
			if (i > 0) {
				m_text += "\n";
			}
			m_text += m_backtrace[i];
		}
		m_has_text = true;
	}
	return m_text;
}

std::string Exception::ToString() const {
	return Text();
}

const char* Exception::what() const noexcept {
	return Text().c_str();
}

}  // namespace osk
