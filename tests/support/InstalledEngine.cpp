/*
 * Sets up an engine on a synthetic installation, with mods if wanted, and records its log for
 * tests. The constructor loads the resources and then clears the record, so Lines and Contains
 * start from what is logged afterwards. A mutex guards the record, as lines may be read while
 * others arrive.
 */
#include "support/InstalledEngine.h"

#include <algorithm>

#include "config/Config.h"
#include "engine/Engine.h"
#include "resource/ResourceManager.h"

namespace test {

InstalledEngine::InstalledEngine(
	synthinstall::Layout layout, synthinstall::LetterCase letter_case, const std::vector<std::string>& mods)
	: m_install(layout, letter_case)
	, m_resource_manager(std::make_unique<resource::ResourceManager>(m_data.Path()))
	, m_graphics(std::make_unique<NullGraphics>()) {
	// Without mods the engine gets a null configuration.
	if (!mods.empty()) {
		std::string list;
		for (const auto& mod : mods) {
			m_data.MakeDirectory("mods/" + mod);
			// Mods "a" and "b" give "a,b".
			list += (list.empty() ? "" : ",") + mod;
		}
		const std::vector<std::string> args = { "torvin", "--prefix", m_prefix.Path(), "--datapath", m_data.Path(),
			"--mods", list };
		std::vector<const char*> argv;
		for (const auto& arg : args) {
			// These pointers lead into args, which must stay unchanged until Parse is done.
			argv.push_back(arg.c_str());
		}
		m_config = std::make_unique<config::Config>("torvin");
		m_config->Parse(static_cast<int>(argv.size()), argv.data());
	}
	m_engine = std::make_unique<Engine>(m_config.get(), nullptr, m_resource_manager.get(), nullptr, nullptr, nullptr,
		nullptr, nullptr, nullptr, m_graphics.get(), nullptr, nullptr, nullptr);
	m_engine->AddLogListener(this, [this](const std::string& line) {
		std::lock_guard guard(m_mutex);
		m_lines.push_back(line);
	});
	m_resource_manager->Init({ m_install.GetDirectory() }, resource::IT_AUTO);
	Clear();
}

InstalledEngine::~InstalledEngine() {
	// The listener captures this object, so it has to go before the members do.
	m_engine->RemoveLogListener(this);
}

std::vector<std::string> InstalledEngine::Lines() const {
	std::lock_guard guard(m_mutex);
	return m_lines;
}

void InstalledEngine::Clear() {
	std::lock_guard guard(m_mutex);
	m_lines.clear();
}

bool InstalledEngine::Contains(const std::string& line) const {
	std::lock_guard guard(m_mutex);
	return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
}

}  // namespace test
