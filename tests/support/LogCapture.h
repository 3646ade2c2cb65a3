#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Engine.h"

namespace test {

// An engine without modules (but the configuration, when one is given) whose
// log lines are collected for inspection.
class LogCapture {
public:
	explicit LogCapture(config::Config* config = nullptr);
	~LogCapture();

	std::vector<std::string> Lines() const;
	void Clear();
	bool Contains(const std::string& line) const;

	Engine* GetEngine() const { return m_engine.get(); }

private:
	mutable std::mutex m_mutex;
	std::vector<std::string> m_lines;
	std::unique_ptr<Engine> m_engine;
};

}  // namespace test
