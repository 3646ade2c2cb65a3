/*
 * Builds an engine and registers a listener that stores each log line. The listener and the
 * readers share one mutex, and Lines returns a copy, so the result stays valid while logging goes
 * on.
 */
#include "support/LogCapture.h"

#include <algorithm>

namespace test {

LogCapture::LogCapture(config::Config* config)
	: m_engine(std::make_unique<Engine>(
		  config, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
		  nullptr, nullptr)) {
	m_engine->AddLogListener(this, [this](const std::string& line) {
		std::lock_guard guard(m_mutex);
		m_lines.push_back(line);
	});
}

LogCapture::~LogCapture() {
	// The listener captures this object, so it is removed before the members go.
	m_engine->RemoveLogListener(this);
}

std::vector<std::string> LogCapture::Lines() const {
	std::lock_guard guard(m_mutex);
	return m_lines;
}

void LogCapture::Clear() {
	std::lock_guard guard(m_mutex);
	m_lines.clear();
}

bool LogCapture::Contains(const std::string& line) const {
	std::lock_guard guard(m_mutex);
	return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
}

}  // namespace test
